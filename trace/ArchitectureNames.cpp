/*
 * Appends the name of an architecture code by passing two tables to the shared AppendName lookup.
 * Their code ranges adjoin, 1 to 40 and 41 to 44, and a static_assert stops the build when either
 * table fails its IsDense check.
 */
#include "trace/ArchitectureNames.h"

#include "blocks/AppendText.h"

namespace dbtap {

// constexpr alone would give this table internal linkage; the extern declaration in the header
// keeps it visible elsewhere. Its size stands in both places and must change in both.
constexpr std::array<TCodeName, 40> ArchitectureNames = {{
    {1, "arch_generic"},   {2, "arch_apollo"},        {3, "arch_sun"},
    {4, "arch_vms"},       {5, "arch_ultrix"},        {6, "arch_alliant"},
    {7, "arch_msdos"},     {8, "arch_sun4"},          {9, "arch_sun386"},
    {10, "arch_hpux"},     {11, "arch_hpmpexl"},      {12, "arch_mac"},
    {13, "arch_macaux"},   {14, "arch_rt"},           {15, "arch_mips_ultrix"},
    {16, "arch_hpux_68k"}, {17, "arch_xenix"},        {18, "arch_aviion"},
    {19, "arch_sgi"},      {20, "arch_apollo_dn10k"}, {21, "arch_cray"},
    {22, "arch_imp"},      {23, "arch_delta"},        {24, "arch_sco"},
    {25, "arch_next"},     {26, "arch_next_386"},     {27, "arch_m88k"},
    {28, "arch_unixware"}, {29, "arch_intel_32"},     {30, "arch_epson"},
    {31, "arch_decosf"},   {32, "arch_ncr3000"},      {33, "arch_nt_ppc"},
    {34, "arch_dg_x86"},   {35, "arch_sco_ev"},       {36, "arch_linux"},
    {37, "arch_freebsd"},  {38, "arch_netbsd"},       {39, "arch_darwin_ppc"},
    {40, "arch_max"},
}};

constexpr std::array<TCodeName, 4> kLaterArchitectureNames = {{
    {41, "arch_darwin_x64"},
    {42, "arch_darwin_ppc64"},
    {43, "arch_arm"},
    {44, "arch_winnt_arm64"},
}};

// The second argument is the table's first code and has to follow it.
static_assert(IsDense(ArchitectureNames, 1));
static_assert(IsDense(kLaterArchitectureNames, 41));

void AppendArchitectureName(std::string& out, std::int32_t code) {
  AppendName(out, code, {ArchitectureNames, kLaterArchitectureNames}, "unknown architecture ");
}

}  // namespace dbtap
