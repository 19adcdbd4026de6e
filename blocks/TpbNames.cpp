/*
 * Names transaction options for DecodeTPB, which looks up each byte after the version here.
 */
#include "blocks/TpbNames.h"

namespace dbtap {

// The header's extern declaration gives the array external linkage; its size there must match this
// one.
constexpr std::array<TCodeName, 20> kTpbNames = {{
    {1, "isc_tpb_consistency;"},
    {2, "isc_tpb_concurrency;"},
    {3, "isc_tpb_shared;"},
    {4, "isc_tpb_protected;"},
    {5, "isc_tpb_exclusive;"},
    {6, "isc_tpb_wait;"},
    {7, "isc_tpb_nowait;"},
    {8, "isc_tpb_read;"},
    {9, "isc_tpb_write;"},
    {10, "isc_tpb_lock_read;"},
    {11, "isc_tpb_lock_write;"},
    {12, "isc_tpb_verb_time;"},
    {13, "isc_tpb_commit_time;"},
    {14, "isc_tpb_ignore_limbo;"},
    {15, "isc_tpb_read_committed;"},
    {16, "isc_tpb_autocommit;"},
    {17, "isc_tpb_rec_version;"},
    {18, "isc_tpb_no_rec_version;"},
    {19, "isc_tpb_restart_requests;"},
    {20, "isc_tpb_no_auto_undo;"},
}};

// A new option must continue the run at 21, or the build stops here.
static_assert(IsDense(kTpbNames, 1));

}  // namespace dbtap
