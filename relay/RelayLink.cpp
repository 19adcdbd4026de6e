#include "RelayLink.h"

#include <algorithm>

#include "CloseOnExec.h"
#include "SocketCalls.h"
#include "Splice.h"

namespace dbtap {

namespace {

enum class TFlush { Done, Blocked, Failed };

// Receives a connection relays in one direction before it lets the worker's
// other connections have their turn.
constexpr int kReceivesPerTurn = 8;

// Moves `length` bytes from the pipe to the socket, as far as the socket takes them.
TFlush Drain(const TPipe& pipe, TNativeSocket socket, std::size_t& length) {
  while (length > 0) {
    const std::ptrdiff_t moved = SpliceFromPipe(pipe, socket, length);
    if (moved <= 0) return moved == kSocketWouldBlock ? TFlush::Blocked : TFlush::Failed;
    length -= static_cast<std::size_t>(moved);
  }
  return TFlush::Done;
}

}  // namespace

TRelayLink::TRelayLink(TRelayWorker& worker, TSocket client)
    : worker_(worker),
      context_(worker.Shared()),
      client_(std::move(client)),
      server_(worker.Context()),
      handler_(std::make_unique<TSocketHandler>()) {
  context_.Links.Add();
}

TRelayLink::~TRelayLink() {
  worker_.Delist(*this);
  if (handler_) handler_->Bind(kNoSocket);
  context_.Links.Remove();
}

void TRelayLink::SetIOHandler(std::unique_ptr<TSocketHandler> handler) {
  handler_ = handler ? std::move(handler) : std::make_unique<TSocketHandler>();
}

// Wraps one step of the connection as a completion handler: the step runs only
// while the connection is open and the relay is not being switched off, and
// whatever it raises ends this connection alone.
auto TRelayLink::Resume(TStep step) {
  return [self = shared_from_this(), step](const asio::error_code& error) {
    if (self->closed_) return;
    if (error || self->Stopping()) return self->Close();
    try {
      ((*self).*step)();
    } catch (...) {
      self->Close();
    }
  };
}

bool TRelayLink::Stopping() const {
  return context_.Stopping.load(std::memory_order_acquire);
}

void TRelayLink::Start() {
  try {
    worker_.Enlist(*this);
    if (Stopping()) return Close();
    client_.set_option(asio::ip::tcp::no_delay(true));
    client_.native_non_blocking(true);
    if (context_.OnConnect) context_.OnConnect(*this);
    if (Stopping() || !context_.TargetAddress) return Close();
    OpenServerSide();
  } catch (...) {
    Close();
  }
}

// The handler is bound to the socket before the connect, so everything the
// connection ever sends to the server goes through it.
void TRelayLink::OpenServerSide() {
  server_.open(asio::ip::tcp::v4());
  SetCloseOnExec(server_.native_handle());
  server_.set_option(asio::ip::tcp::no_delay(true));
  server_.native_non_blocking(true);
  handler_->Bind(server_.native_handle());
  splice_replies_ =
      SpliceAvailable() && context_.Settings.SpliceReplies && handler_->MayBypassReceive();
  const asio::ip::tcp::endpoint target(asio::ip::address_v4(*context_.TargetAddress),
                                       context_.Settings.MappedPort);
  server_.async_connect(target, Resume(&TRelayLink::OnServerConnected));
}

void TRelayLink::OnServerConnected() {
  WaitClientData();
  WaitServerData();
}

void TRelayLink::Close() {
  if (closed_) return;
  closed_ = true;
  worker_.Delist(*this);
  handler_->Bind(kNoSocket);
  asio::error_code ignored;
  client_.close(ignored);
  server_.close(ignored);
}

// ---- client to server ------------------------------------------------------

void TRelayLink::WaitClientData() {
  client_.async_wait(asio::socket_base::wait_read, Resume(&TRelayLink::RelayBlocks));
}

// Relays client blocks while the client has more ready, for a fair share of
// the worker's turn. A receive shorter than the block found the socket empty.
void TRelayLink::RelayBlocks() {
  const std::size_t size = context_.Settings.ReceiveBlockSize;
  for (int turn = 0; turn < kReceivesPerTurn; ++turn) {
    if (turn > 0 && Stopping()) return Close();
    std::uint8_t* block = worker_.Buffer();
    const std::ptrdiff_t received = ReceiveSome(client_.native_handle(), block, size);
    if (received == kSocketWouldBlock) return WaitClientData();
    if (received <= 0) return Close();  // the client has closed, or its socket failed
    if (!SendBlock(block, static_cast<std::size_t>(received))) return;
    if (static_cast<std::size_t>(received) < size) return WaitClientData();
  }
  WaitClientData();
}

// One call of the handler's Send per block or remainder. A call the socket
// could not take at all raised before anything was sent or traced; it is
// repeated unchanged once the socket is writable. Returns true when the
// server has taken the whole block.
bool TRelayLink::SendBlock(const std::uint8_t* data, std::size_t length) {
  std::ptrdiff_t sent;
  try {
    sent = handler_->Send(data, length);
  } catch (const TSocketWouldBlock&) {
    HoldBlock(data, length);
    return false;
  }
  if (sent < 0) {
    Close();
    return false;
  }
  const auto taken = std::min(static_cast<std::size_t>(sent), length);
  if (taken < length) {
    HoldBlock(data + taken, length - taken);
    return false;
  }
  if (block_) worker_.ReturnBuffer(std::move(block_));
  return true;
}

void TRelayLink::HoldBlock(const std::uint8_t* data, std::size_t length) {
  if (!block_) block_ = worker_.TakeBuffer();  // `data` lies in it
  block_data_ = data;
  block_length_ = length;
  server_.async_wait(asio::socket_base::wait_write, Resume(&TRelayLink::SendHeldBlock));
}

void TRelayLink::SendHeldBlock() {
  if (SendBlock(block_data_, block_length_)) RelayBlocks();
}

// ---- server to client ------------------------------------------------------

void TRelayLink::WaitServerData() {
  server_.async_wait(asio::socket_base::wait_read, Resume(&TRelayLink::RelayReplies));
}

// Small replies are cheapest copied through the worker's buffer; once a
// receive fills the buffer the server is sending in bulk, and the rest of the
// turn moves socket to socket through the pipe when the handler allows it.
void TRelayLink::RelayReplies() {
  bool bulk = false;
  for (int turn = 0; turn < kReceivesPerTurn; ++turn) {
    if (turn > 0 && Stopping()) return Close();
    TPipe* pipe = bulk && splice_replies_ ? worker_.Pipe() : nullptr;
    const TReply reply = pipe ? SpliceReply(*pipe) : ReceiveReply();
    bulk = true;  // a reply that did not fill the buffer has ended the turn
    if (reply == TReply::Parked) return;
    if (reply == TReply::Drained) return WaitServerData();
  }
  WaitServerData();
}

TRelayLink::TReply TRelayLink::SpliceReply(TPipe& pipe) {
  const std::ptrdiff_t moved = SpliceToPipe(server_.native_handle(), pipe);
  if (moved == kSocketWouldBlock) return TReply::Drained;
  if (moved <= 0) {
    Close();  // the server has closed, or its socket failed
    return TReply::Parked;
  }
  if (!FlushWorkerPipe(static_cast<std::size_t>(moved))) return TReply::Parked;
  return static_cast<std::size_t>(moved) < pipe.Capacity() ? TReply::Drained : TReply::More;
}

// The worker's pipe must be empty again before this step ends: what the
// client cannot take now stays in the pipe, which this connection then keeps.
bool TRelayLink::FlushWorkerPipe(std::size_t length) {
  reply_piped_ = length;
  switch (Drain(*worker_.Pipe(), client_.native_handle(), reply_piped_)) {
    case TFlush::Done:
      return true;
    case TFlush::Blocked:
      reply_pipe_ = worker_.TakePipe();
      client_.async_wait(asio::socket_base::wait_write, Resume(&TRelayLink::FlushOwnPipe));
      return false;
    case TFlush::Failed:
      break;
  }
  worker_.DiscardPipe();
  Close();
  return false;
}

void TRelayLink::FlushOwnPipe() {
  switch (Drain(reply_pipe_, client_.native_handle(), reply_piped_)) {
    case TFlush::Done:
      worker_.ReturnPipe(std::move(reply_pipe_));
      return RelayReplies();
    case TFlush::Blocked:
      client_.async_wait(asio::socket_base::wait_write, Resume(&TRelayLink::FlushOwnPipe));
      return;
    case TFlush::Failed:
      return Close();
  }
}

TRelayLink::TReply TRelayLink::ReceiveReply() {
  std::uint8_t* block = worker_.Buffer();
  const std::size_t size = context_.Settings.ReceiveBlockSize;
  std::ptrdiff_t received;
  try {
    received = handler_->Receive(block, size);
  } catch (const TSocketWouldBlock&) {
    return TReply::Drained;
  }
  if (received <= 0) {
    Close();
    return TReply::Parked;
  }
  const auto length = std::min(static_cast<std::size_t>(received), size);
  if (!SendReply(block, length)) return TReply::Parked;
  return length < size ? TReply::Drained : TReply::More;
}

// Returns true when the client has taken every byte.
bool TRelayLink::SendReply(const std::uint8_t* data, std::size_t length) {
  while (length > 0) {
    const std::ptrdiff_t sent = SendSome(client_.native_handle(), data, length);
    if (sent > 0) {
      data += sent;
      length -= static_cast<std::size_t>(sent);
    } else if (sent == kSocketWouldBlock) {
      if (!reply_) reply_ = worker_.TakeBuffer();  // `data` lies in it
      reply_data_ = data;
      reply_length_ = length;
      client_.async_wait(asio::socket_base::wait_write, Resume(&TRelayLink::SendHeldReply));
      return false;
    } else {
      Close();
      return false;
    }
  }
  if (reply_) worker_.ReturnBuffer(std::move(reply_));
  return true;
}

void TRelayLink::SendHeldReply() {
  if (SendReply(reply_data_, reply_length_)) RelayReplies();
}

}  // namespace dbtap
