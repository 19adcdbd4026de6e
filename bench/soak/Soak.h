#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ProcessProbe.h"
#include "SoakPeers.h"
#include "SoakPlan.h"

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
};

// The soak and fault program: phases against the relay host, each followed by
// a check that the relay still relays and is back to its baseline.
class TSoak {
 public:
  explicit TSoak(TSoakOptions options);
  ~TSoak();
  int Run();

 private:
  struct TTally {
    std::size_t Connections = 0;
    std::size_t AsExpected = 0;
  };
  using TMaker = std::function<TPlan(std::size_t index)>;

  bool StartRelayHost();
  TPlan NewPlan(TMode mode, std::uint64_t up, std::uint64_t down);
  bool RunConnections(const std::string& phase, std::vector<TPlan> plans, std::size_t concurrency,
                      bool server_listening = true);
  bool Evaluate(const std::string& phase, const std::vector<TPlan>& plans, bool server_listening);
  bool WaitWithProbe(std::size_t clients, std::size_t servers, std::chrono::seconds limit);
  bool CheckAfterPhase(const std::string& phase);
  void Report(const std::string& phase, const TProcessFigures& figures);
  std::size_t HeapInUse();

  bool WarmUp();
  bool Throughput();
  bool Faults();
  bool NotListening();
  bool ListenAgain();
  bool BackPressure();
  bool HeldConnections();
  bool HeldRound(int round, const std::vector<TPlan>& busy, double alone);
  bool Closing(TChildProcess& relay, asio::ip::tcp::endpoint endpoint, const std::string& what);
  bool ClosingDbtap();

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
  TChildProcess relay_;
  asio::ip::tcp::endpoint relay_endpoint_;
  TProcessFigures start_;
  TProcessFigures baseline_;
  std::size_t baseline_heap_ = 0;
  std::size_t heap_reference_ = 0;  // the high-water heap of the held phase
  std::size_t peak_rss_kib_ = 0;    // sampled during the phase being run

  std::uint64_t verified_bytes_ = 0;
  std::map<std::string, TTally> by_mode_;
  std::vector<std::string> failures_;
};

}  // namespace dbtap::soak
