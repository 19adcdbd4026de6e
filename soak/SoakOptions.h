#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dbtap::soak {

struct TSoakOptions {
  std::string Self;                    // this program, to start the relay host
  double GiB = 10;                     // relayed in the throughput phase, both directions
  std::size_t Connections = 64;        // at a time, throughput and fault phases
  std::size_t FaultConnections = 640;  // in the fault phase
  std::size_t Held = 8000;             // held open at once
  std::size_t Closing = 1000;          // active while the relay is switched off
  std::string Dbtap;                   // dbtap's program, closed with Closing connections
  std::uint64_t Seed = 1;
  double RssToleranceMiB = 16;  // "back to baseline"
  double BackPressureMiB = 64;  // growth allowed while peers stop reading
  bool MemoryChecks = true;     // off for sanitizer builds, whose allocators keep memory
  std::string Commit;           // the commit and command the closing table names
  std::string Command;
};

}  // namespace dbtap::soak
