#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "soak/SoakOptions.h"
#include "soak/SoakPeers.h"
#include "soak/SoakPhases.h"
#include "soak/SoakPlan.h"
#include "soak/SoakSummary.h"
#include "tests/support/process/ProcessProbe.h"
#include "tests/support/process/RelayProcess.h"

namespace dbtap::soak {

using process::TProcessFigures;
using process::TRelayProcess;

// The soak and fault program: runs the phases of SoakPhases against the relay
// host, each followed by a check that the relay still relays and is back to
// its baseline.
class TSoak {
 public:
  explicit TSoak(TSoakOptions options);
  ~TSoak();
  int Run();

 private:
  // A group once started: its plans, and whether the server listened.
  struct TStarted {
    std::string Name;
    std::vector<TPlan> Plans;
    bool Listening = true;
  };
  enum class TReady { Ready, Skipped, Failed };

  bool StartRelayHost();
  TPlan NewPlan(const TShape& shape);
  std::vector<TPlan> NewPlans(const TGroup& group);
  bool RunPhase(const TPhase& phase, const std::string& name);
  TReady UseRelay(TRelayKind relay);
  bool StartGroup(const std::string& phase, const TGroup& group, std::vector<TStarted>& started);
  bool Before(const std::string& phase, TBefore before);
  bool AwaitUp(const std::string& what, std::size_t established_before, std::size_t count);
  bool AwaitClientsEnded(const std::string& what, const std::vector<TPlan>& plans);
  bool End(const std::string& phase, TEnding ending, const std::vector<TStarted>& started);
  bool SwitchOff(const std::string& phase, const std::vector<TStarted>& started);
  bool Evaluate(const std::string& what, const TStarted& group);
  bool NoBadPlans(const std::string& phase);
  bool WaitWithProbe(std::size_t clients, std::size_t servers, std::chrono::seconds limit);
  bool ListenAgain();
  bool UseDbtap();
  void TakeBaseline();
  bool CheckAfterPhase(const std::string& phase);
  bool CheckGrowth(const std::string& phase, double allowed_mib);
  void Report(const std::string& phase, const TProcessFigures& figures);
  std::size_t HeapInUse();

  TSoakOptions options_;
  std::mt19937_64 random_;
  std::uint64_t next_id_ = 1;
  asio::io_context client_io_{1};
  asio::io_context server_io_{1};
  std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> client_work_;
  std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> server_work_;
  std::thread client_thread_;
  std::thread server_thread_;
  TResults results_;
  TSoakServer server_{server_io_, results_};
  TSoakClients clients_{client_io_, results_};
  std::uint16_t server_port_ = 0;
  bool listening_ = true;
  std::chrono::steady_clock::time_point stopped_listening_;

  TRelayProcess host_;
  asio::ip::tcp::endpoint host_endpoint_;
  TRelayProcess dbtap_;
  TRelayProcess* relay_ = &host_;  // the one the phase runs against
  asio::ip::tcp::endpoint relay_endpoint_;

  TProcessFigures start_;
  TProcessFigures baseline_;
  std::size_t baseline_heap_ = 0;
  std::size_t heap_reference_ = 0;  // the high-water heap of the held phase
  std::size_t peak_rss_kib_ = 0;    // sampled during the phase being run

  std::uint64_t verified_bytes_ = 0;
  TPhaseRow row_;                   // the phase being run
  TPhaseRow checks_;                // every "still relays" check together
  std::string after_;               // what the last check after a phase found
  std::vector<TPhaseRow> summary_;  // the phases run
  TMemoryFigures memory_;
  std::vector<std::string> failures_;
};

}  // namespace dbtap::soak
