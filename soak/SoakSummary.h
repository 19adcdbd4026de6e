#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dbtap::soak {

// Connections of one kind: how many ran, how many ended as that kind must.
struct TTally {
  std::size_t Connections = 0;
  std::size_t AsExpected = 0;
};

// One phase as the closing table shows it.
struct TPhaseRow {
  std::string Phase;
  std::map<std::string, TTally> Kinds;  // connections by kind
  std::uint64_t VerifiedBytes = 0;
  double Seconds = 0;
  std::size_t SampledRssKiB = 0;  // the highest of the samples taken while it ran; 0: none
  std::string During;             // what was checked as it ran and ended
  std::string After;              // what was checked once it was over
};

// The relay's memory over the whole run.
struct TMemoryFigures {
  std::size_t BaselineRssKiB = 0;
  std::size_t SampledRssKiB = 0;  // the highest sample of any phase
  std::string SampledIn;          // that phase
  std::size_t PeakRssKiB = 0;     // the kernel's high-water mark (VmHWM): a true peak
  std::size_t FinalRssKiB = 0;
  std::size_t BaselineHeap = 0;
  std::size_t FinalHeap = 0;
};

// Prints the closing table, the run's identity and the memory figures, in
// the form RELIABILITY.md quotes them.
void PrintSummary(const std::vector<TPhaseRow>& rows, const TMemoryFigures& memory,
                  const std::string& commit, const std::string& command);

// "normal 64/64, server-reset 90/90": as expected / started, by kind.
std::string KindsText(const std::map<std::string, TTally>& kinds);

}  // namespace dbtap::soak
