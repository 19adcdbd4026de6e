#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "soak/SoakPlan.h"

namespace dbtap::soak {

// One side of a soak connection, run on its side's io_context thread. It
// sends its stream in random blocks with random pauses, checks every byte it
// receives against the other side's stream, carries out the fault of its
// plan and records how it ended in TResults, once.
class TSoakEnd : public std::enable_shared_from_this<TSoakEnd> {
 public:
  using tcp = asio::ip::tcp;
  using TCallback = std::function<void(TSoakEnd&)>;

  // A client: connects to the relay, sends the plan, then follows it.
  // `established` runs once the first reply bytes came (Hold and Endless
  // connections report that they are up); `ended` runs after the result is
  // recorded.
  static std::shared_ptr<TSoakEnd> Client(asio::io_context& io, tcp::endpoint relay,
                                          const TPlan& plan, TResults& results,
                                          TCallback established, TCallback ended);
  // A server: reads the plan from an accepted connection, then follows it.
  static std::shared_ptr<TSoakEnd> Server(tcp::socket socket, TResults& results);

  void Start();
  // A held client connection: close it now (from any thread).
  void Release();
  const TPlan& Plan() const { return plan_; }
  bool WasEstablished() const { return announced_; }

 private:
  TSoakEnd(tcp::socket socket, bool client, TResults& results);

  std::uint64_t SendTotal() const { return client_ ? plan_.Up : plan_.Down; }
  std::uint64_t ReceiveTotal() const { return client_ ? plan_.Down : plan_.Up; }
  std::uint64_t SendSeed() const { return client_ ? plan_.UpSeed() : plan_.DownSeed(); }
  std::uint64_t ReceiveSeed() const { return client_ ? plan_.DownSeed() : plan_.UpSeed(); }

  void Connect(tcp::endpoint relay);
  void SendPlan();
  void ReadPlan();
  void Begin();
  void SendNext();
  void ReceiveNext();
  void AfterBlock(asio::steady_timer& pause, void (TSoakEnd::*next)());
  void OnReceived(std::size_t count);
  void OnProgress();
  void OnSocketEnd();
  void Announce();
  void Stall();
  void End(TEnd end, bool reset = false);
  std::size_t RandomBlock();

  tcp::socket socket_;
  bool client_;
  TResults& results_;
  TPlan plan_;
  TCallback established_;
  TCallback ended_callback_;
  std::mt19937_64 random_;
  std::vector<std::uint8_t> send_buffer_;
  std::vector<std::uint8_t> receive_buffer_;
  std::uint64_t sent_ = 0;
  std::uint64_t received_ = 0;
  bool sending_done_ = false;
  bool stalled_ = false;
  bool stall_done_ = false;
  bool holding_ = false;
  bool announced_ = false;
  bool ended_ = false;
  asio::steady_timer deadline_;
  asio::steady_timer send_pause_;
  asio::steady_timer receive_pause_;
  asio::steady_timer hold_;
};

}  // namespace dbtap::soak
