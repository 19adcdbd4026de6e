/*
 * Runs one side of a relayed connection as two asynchronous chains, one writing and one reading,
 * that share the plan, the byte counters and the timers. A client reaches Begin through Connect
 * and SendPlan, a server through ReadPlan. Each finished block goes to OnProgress, which compares
 * the counters with the plan and decides whether the connection is over. End closes the socket and
 * records the result; handlers that arrive later find ended_ set. Pending handlers hold a
 * shared_ptr that keeps the object alive. Nothing is locked, so one thread must run the
 * io_context.
 */
#include "soak/SoakEnd.h"

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <chrono>

#include "soak/SoakStream.h"

namespace dbtap::soak {
namespace {

// Nothing in a soak connection may take longer than this.
constexpr std::chrono::seconds kDeadline{240};

// Hold and Endless connections stay open until something outside ends them, so a deadline would
// record them as TimedOut.
bool HasDeadline(TMode mode) {
  return mode != TMode::Hold && mode != TMode::Endless;
}

}  // namespace

TSoakEnd::TSoakEnd(tcp::socket socket, bool client, TResults& results)
    : socket_(std::move(socket)),
      client_(client),
      results_(results),
      deadline_(socket_.get_executor()),
      send_pause_(socket_.get_executor()),
      receive_pause_(socket_.get_executor()),
      hold_(socket_.get_executor()) {}

std::shared_ptr<TSoakEnd> TSoakEnd::Client(asio::io_context& io, tcp::endpoint relay,
                                           const TPlan& plan, TResults& results,
                                           TCallback established, TCallback ended) {
  std::shared_ptr<TSoakEnd> end(new TSoakEnd(tcp::socket(io), true, results));
  end->plan_ = plan;
  end->established_ = std::move(established);
  end->ended_callback_ = std::move(ended);
  // The server end mixes another constant into the same Seed, so the two sides draw different
  // block sizes and pauses.
  end->random_.seed(plan.Seed ^ 0xC11E47);
  asio::post(io, [end, relay] { end->Connect(relay); });
  return end;
}

std::shared_ptr<TSoakEnd> TSoakEnd::Server(tcp::socket socket, TResults& results) {
  return std::shared_ptr<TSoakEnd>(new TSoakEnd(std::move(socket), false, results));
}

void TSoakEnd::Start() {
  if (!client_) ReadPlan();
}

void TSoakEnd::Release() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] { self->End(TEnd::Released); });
}

void TSoakEnd::Connect(tcp::endpoint relay) {
  socket_.async_connect(relay, [self = shared_from_this()](const asio::error_code& error) {
    if (error) return self->End(TEnd::ConnectFailed);
    self->SendPlan();
  });
}

void TSoakEnd::SendPlan() {
  asio::async_write(socket_, asio::buffer(&plan_, sizeof plan_),
                    [self = shared_from_this()](const asio::error_code& error, std::size_t) {
                      if (self->ended_) return;
                      if (error) return self->OnSocketEnd();
                      // A client that never reads counts as up once its plan is out.
                      if (self->plan_.Mode == TMode::ClientNeverReads) self->Announce();
                      self->Begin();
                    });
}

void TSoakEnd::ReadPlan() {
  asio::async_read(socket_, asio::buffer(&plan_, sizeof plan_),
                   [self = shared_from_this()](const asio::error_code& error, std::size_t count) {
                     if (error || self->plan_.Magic != TPlan::kMagic) {
                       self->received_ = count;  // of the plan's bytes
                       // Recorded apart from every planned connection.
                       static std::uint64_t bad_plans = 0;
                       self->plan_.Id = kBadPlanIds + bad_plans++;
                       return self->End(TEnd::BadPlan);
                     }
                     self->random_.seed(self->plan_.Seed ^ 0x5E87E8);
                     self->Begin();
                   });
}

void TSoakEnd::Begin() {
  // At least one byte, because RandomBlock divides by the buffer size.
  const std::size_t block = std::max<std::uint32_t>(plan_.MaxBlock, 1);
  send_buffer_.resize(block);
  if (HasDeadline(plan_.Mode)) {
    deadline_.expires_after(kDeadline);
    deadline_.async_wait([self = shared_from_this()](const asio::error_code& error) {
      if (!error) self->End(TEnd::TimedOut);
    });
  }
  SendNext();
  // This client gets no read buffer and starts no read, so the server's stream backs up along the
  // path.
  if (!(client_ && plan_.Mode == TMode::ClientNeverReads)) {
    receive_buffer_.resize(block);
    ReceiveNext();
  }
  // Needed for a fault at byte 0: a ServerReset or ServerClose plan with FaultAt 0 ends here,
  // before any byte arrives.
  OnProgress();
}

// A 65536-byte buffer gives 1 to 16 bytes in one draw of eight, 1 to 1500 in another and 1 to
// 65536 in the other six. ReceiveNext uses it too, which works because Begin gives both buffers
// the same size.
std::size_t TSoakEnd::RandomBlock() {
  // Mostly large blocks, with small and tiny ones mixed in.
  const std::size_t largest = send_buffer_.size();
  switch (random_() % 8) {
    case 0:
      return 1 + random_() % std::min<std::size_t>(largest, 16);
    case 1:
      return 1 + random_() % std::min<std::size_t>(largest, 1500);
    default:
      return 1 + random_() % largest;
  }
}

void TSoakEnd::SendNext() {
  if (ended_) return;
  // Reached at once for an empty stream, which has no write handler to set sending_done_.
  if (sent_ == SendTotal()) {
    sending_done_ = true;
    return OnProgress();
  }
  // A server that ends the connection itself keeps its last byte back, so
  // that the client can never see its stream complete before the fault.
  const bool server_ends =
      !client_ && (plan_.Mode == TMode::ServerReset || plan_.Mode == TMode::ServerClose);
  // With 100 bytes to send the limit is 99: the send chain stops there and sending_done_ stays
  // false, while reading goes on to the fault.
  const std::uint64_t limit = server_ends && SendTotal() > 0 ? SendTotal() - 1 : SendTotal();
  if (sent_ >= limit) return;
  std::uint64_t length = std::min<std::uint64_t>(RandomBlock(), limit - sent_);
  // The write is cut to end exactly at the fault: with 900 sent, FaultAt 1000 and a draw of 400,
  // it is 100 bytes.
  if (client_ && plan_.Mode == TMode::ClientAbort && sent_ < plan_.FaultAt) {
    length = std::min(length, plan_.FaultAt - sent_);
  }
  FillStream(SendSeed(), sent_, send_buffer_.data(), length);
  asio::async_write(socket_, asio::buffer(send_buffer_.data(), length),
                    [self = shared_from_this()](const asio::error_code& error, std::size_t count) {
                      if (self->ended_) return;
                      if (error) return self->OnSocketEnd();
                      self->sent_ += count;
                      if (self->sent_ == self->SendTotal()) self->sending_done_ = true;
                      self->OnProgress();
                      self->AfterBlock(self->send_pause_, &TSoakEnd::SendNext);
                    });
}

void TSoakEnd::ReceiveNext() {
  if (ended_ || stalled_) return;
  std::uint64_t length = RandomBlock();
  const bool server_fault =
      !client_ && (plan_.Mode == TMode::ServerReset || plan_.Mode == TMode::ServerClose ||
                   (plan_.Mode == TMode::ServerStall && !stall_done_));
  // Keeps the server from taking bytes past the fault; once stall_done_ is set, a stalling
  // server's reads are no longer cut.
  if (server_fault && received_ < plan_.FaultAt)
    length = std::min(length, plan_.FaultAt - received_);
  socket_.async_read_some(
      asio::buffer(receive_buffer_.data(), length),
      [self = shared_from_this()](const asio::error_code& error, std::size_t count) {
        if (self->ended_) return;
        if (error) return self->OnSocketEnd();
        self->OnReceived(count);
      });
}

void TSoakEnd::OnReceived(std::size_t count) {
  // received_ never exceeds the total, so the subtraction cannot wrap. With 990 of 1000 received,
  // a block of 20 is a mismatch, and received_ stays at 990.
  if (count > ReceiveTotal() - received_) return End(TEnd::Mismatch);  // more than was sent
  if (CheckStream(ReceiveSeed(), received_, receive_buffer_.data(), count) != count) {
    return End(TEnd::Mismatch);
  }
  received_ += count;
  OnProgress();
  if (ended_) return;
  if (!client_ && plan_.Mode == TMode::ServerStall && !stall_done_ && received_ >= plan_.FaultAt) {
    return Stall();
  }
  // Reading goes on after the full stream has come, so that surplus bytes and the peer's close are
  // noticed.
  AfterBlock(receive_pause_, &TSoakEnd::ReceiveNext);
}

void TSoakEnd::AfterBlock(asio::steady_timer& pause, void (TSoakEnd::*next)()) {
  // With PauseChance 3, draws 0 to 2 out of 1000 pause, for 1 to 20 ms.
  if (plan_.PauseChance == 0 || random_() % 1000 >= plan_.PauseChance) return (this->*next)();
  pause.expires_after(std::chrono::milliseconds(1 + random_() % 20));
  pause.async_wait([self = shared_from_this(), next](const asio::error_code& error) {
    // A timer that had already expired when End cancelled it still reports no error, hence the
    // second test.
    if (!error && !self->ended_) ((*self).*next)();
  });
}

// The server stops reading for HoldMs: the relay must hold the client back
// without buffering what the client keeps sending. Then it reads on, and
// every byte must still arrive.
void TSoakEnd::Stall() {
  stalled_ = true;
  stall_done_ = true;
  hold_.expires_after(std::chrono::milliseconds(plan_.HoldMs));
  hold_.async_wait([self = shared_from_this()](const asio::error_code& error) {
    if (error || self->ended_) return;
    self->stalled_ = false;
    self->ReceiveNext();
  });
}

void TSoakEnd::OnProgress() {
  if (ended_) return;
  // Comes before the end checks, so that the established callback runs ahead of the ended one when
  // a single block completes the stream.
  if (client_ && received_ > 0) Announce();
  if (client_) {
    if (plan_.Mode == TMode::ClientAbort && sent_ >= plan_.FaultAt && received_ > 0) {
      return End(TEnd::Faulted, true);
    }
    // OnProgress runs again after the last write, from SendNext; without holding_ that would
    // restart the timer.
    if (plan_.Mode == TMode::ClientNeverReads && sending_done_ && !holding_) {
      holding_ = true;
      hold_.expires_after(std::chrono::milliseconds(plan_.HoldMs));
      hold_.async_wait([self = shared_from_this()](const asio::error_code& error) {
        if (!error) self->End(TEnd::Faulted, true);
      });
    }
    if (sending_done_ && received_ == plan_.Down && plan_.Mode != TMode::Hold &&
        plan_.Mode != TMode::ClientNeverReads) {
      return End(TEnd::Completed);
    }
    return;
  }
  if ((plan_.Mode == TMode::ServerReset || plan_.Mode == TMode::ServerClose) &&
      received_ >= plan_.FaultAt) {
    return End(TEnd::Faulted, plan_.Mode == TMode::ServerReset);
  }
}

void TSoakEnd::Announce() {
  if (announced_) return;
  announced_ = true;
  if (established_) established_(*this);
}

// End of stream or a socket error. A server that sent and received
// everything expects exactly this: the client closing in order.
void TSoakEnd::OnSocketEnd() {
  if (!client_ && sending_done_ && received_ == plan_.Up) return End(TEnd::Completed);
  End(TEnd::PeerEnded);
}

void TSoakEnd::End(TEnd end, bool reset) {
  if (ended_) return;
  ended_ = true;
  asio::error_code ignored;
  // Zero linger makes close send a reset and drop unsent data instead of closing in order, so it
  // must be set before the close.
  if (reset) socket_.set_option(asio::socket_base::linger(true, 0), ignored);
  socket_.close(ignored);
  // The cancelled waits let go of their shared_ptr now; otherwise the deadline could keep the
  // object for up to 240 seconds.
  deadline_.cancel();
  send_pause_.cancel();
  receive_pause_.cancel();
  hold_.cancel();
  send_buffer_ = {};
  receive_buffer_ = {};
  results_.Record(client_, plan_.Id, {end, sent_, received_, std::chrono::steady_clock::now()});
  if (ended_callback_) ended_callback_(*this);
}

}  // namespace dbtap::soak
