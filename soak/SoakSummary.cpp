/*
 * Prints the closing report of a soak run to standard output: a Markdown table with one row per
 * phase, then a line of totals and a line of memory figures. The loop that prints the rows also
 * adds up their tallies and verified bytes, so the totals line has to come after it.
 */
#include "soak/SoakSummary.h"

#include <cstdio>

namespace dbtap::soak {
namespace {

double MiB(double bytes) {
  return bytes / (1024.0 * 1024.0);
}

}  // namespace

std::string KindsText(const std::map<std::string, TTally>& kinds) {
  std::string text;
  // The map is walked in key order, so kinds appear sorted by name in each row; an empty map gives
  // an empty text.
  for (const auto& [kind, tally] : kinds) {
    if (!text.empty()) text += ", ";
    text += kind + " " + std::to_string(tally.AsExpected) + "/" + std::to_string(tally.Connections);
  }
  return text;
}

void PrintSummary(const std::vector<TPhaseRow>& rows, const TMemoryFigures& memory,
                  const std::string& commit, const std::string& command) {
  std::printf("\nsoak: summary of this run, commit %s, command: %s\n",
              commit.empty() ? "(not given)" : commit.c_str(),
              command.empty() ? "(not given)" : command.c_str());
  std::printf(
      "| phase | connections by kind (ended as expected / started) | verified | time | "
      "relay rss, highest sample | then checked |\n|---|---|---|---|---|---|\n");
  std::map<std::string, TTally> all;
  std::uint64_t verified = 0;
  for (const TPhaseRow& row : rows) {
    // The dash stays when no sample was taken, so that a missing figure does not read as 0.0 MiB.
    char sampled[32] = "-";
    if (row.SampledRssKiB > 0)
      std::snprintf(sampled, sizeof sampled, "%.1f MiB", row.SampledRssKiB / 1024.0);
    std::string after = row.During;
    // The separator goes in only when both texts have content.
    if (!row.After.empty()) after += (after.empty() ? "" : "; ") + row.After;
    std::printf("| %s | %s | %.1f MiB | %.1f s | %s | %s |\n", row.Phase.c_str(),
                KindsText(row.Kinds).c_str(), MiB(static_cast<double>(row.VerifiedBytes)),
                row.Seconds, sampled, after.empty() ? "-" : after.c_str());
    for (const auto& [kind, tally] : row.Kinds) {
      // A kind seen for the first time starts from a zero tally; 5/5 in one phase and 3/4 in
      // another add up to 8/9.
      all[kind].Connections += tally.Connections;
      all[kind].AsExpected += tally.AsExpected;
    }
    verified += row.VerifiedBytes;
  }
  // MiB divided by 1024 once more gives GiB: 1536 MiB prints as 1.50.
  std::printf(
      "soak: all phases: %.2f GiB relayed and verified byte for byte (both directions); %s\n",
      MiB(static_cast<double>(verified)) / 1024.0, KindsText(all).c_str());
  std::printf(
      "soak: relay memory: rss %.1f MiB at the baseline; samples every 200 ms while phases ran, "
      "highest %.1f MiB (%s); true peak (VmHWM, last read before the relay host was switched off) "
      "%.1f MiB; at the end rss %.1f MiB, heap in use "
      "%.1f KiB (baseline %.1f KiB)\n",
      memory.BaselineRssKiB / 1024.0, memory.SampledRssKiB / 1024.0,
      memory.SampledIn.empty() ? "-" : memory.SampledIn.c_str(), memory.PeakRssKiB / 1024.0,
      memory.FinalRssKiB / 1024.0, memory.FinalHeap / 1024.0, memory.BaselineHeap / 1024.0);
}

}  // namespace dbtap::soak
