#include "relay/connection/RelayLink.h"

#include <algorithm>
#include <cstring>

#include "relay/platform/RelayPlatform.h"

namespace dbtap {

namespace {

enum class TFlush { kDone, kBlocked, kFailed };

// Receives a connection relays in one direction before it lets the worker's
// other connections have their turn.
constexpr int kReceivesPerTurn = 8;

// Moves `length` bytes from the pipe to the socket, as far as the socket takes them.
TFlush Drain(const TPipe& pipe, TNativeSocket socket, std::size_t& length) {
  while (length > 0) {
    const std::ptrdiff_t moved = pipe.DrainTo(socket, length);
    if (moved <= 0) return moved == kSocketWouldBlock ? TFlush::kBlocked : TFlush::kFailed;
    length -= static_cast<std::size_t>(moved);
  }
  return TFlush::kDone;
}

// Starts the step's block with the `lead` bytes the waiting receive took and,
// when the socket may hold more, completes it with one more receive. Returns
// the block's length, or the receive's result when the block stays empty. An
// end or a failure met after a lead shows at the connection's next receive.
template <typename TReceive>
std::ptrdiff_t FillBlock(TLent<TBlockBuffer>& block, const TLead& first, std::size_t lead,
                         TReceive&& receive) {
  std::memcpy(block.Data(), first.Data(), lead);
  if (!TLead::MayContinue(lead, block.Size())) return static_cast<std::ptrdiff_t>(lead);
  const std::ptrdiff_t received = receive(block.Data() + lead, block.Size() - lead);
  if (received > 0) return static_cast<std::ptrdiff_t>(lead) + received;
  return lead > 0 ? static_cast<std::ptrdiff_t>(lead) : received;
}

}  // namespace

TRelayLink::TRelayLink(TRelayWorker& worker, TSocket client)
    : worker_(worker),
      client_(std::move(client)),
      server_(worker.Loop()),
      handler_(std::make_unique<TSocketHandler>()) {
  Shared().Links.Add();
}

TRelayLink::~TRelayLink() {
  worker_.Delist(*this);
  if (handler_) handler_->Bind(kNoSocket);
  Shared().Links.Remove();
}

void TRelayLink::SetIOHandler(std::unique_ptr<TSocketHandler> handler) {
  handler_ = handler ? std::move(handler) : std::make_unique<TSocketHandler>();
}

// Wraps one step of the connection as a completion handler: the step runs only
// while the connection is open and the relay is not being switched off, and
// whatever it raises ends this connection alone.
template <typename... TArgs>
auto TRelayLink::Resume(void (TRelayLink::*step)(TArgs...)) {
  return [self = shared_from_this(), step](const asio::error_code& error, TArgs... args) {
    if (self->closed_) return;
    if (error || self->Stopping()) return self->Close();
    try {
      ((*self).*step)(args...);
    } catch (...) {
      self->Close();
    }
  };
}

bool TRelayLink::Stopping() const {
  return Shared().Stopping.load(std::memory_order_acquire);
}

// The client's socket comes non-blocking and close-on-exec from the listener.
void TRelayLink::Start() {
  try {
    worker_.Enlist(*this);
    if (Stopping()) return Close();
    SetNoDelay(client_.Native());
    if (Shared().OnConnect) Shared().OnConnect(*this);
    if (Stopping() || !Shared().TargetAddress) return Close();
    OpenServerSide();
  } catch (...) {
    Close();
  }
}

// The socket opens non-blocking and close-on-exec (RelaySocket.h), and the
// handler is bound to it before the connect, so everything the connection
// ever sends to the server goes through it.
void TRelayLink::OpenServerSide() {
  if (!server_.OpenServerSide()) return Close();
  SetNoDelay(server_.Native());
  handler_->Bind(server_.Native());
  splice_replies_ = SpliceAvailable() && Shared().Settings.SpliceReplies;
  server_.Connect(*Shared().TargetAddress, Shared().Settings.MappedPort,
                  Resume(&TRelayLink::OnServerConnected));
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
  client_.Close();
  server_.Close();
}

// ---- client to server ------------------------------------------------------

void TRelayLink::WaitClientData() {
  client_.Receive(client_lead_.Buffer(Shared().Settings.ReceiveBlockSize),
                  Resume(&TRelayLink::RelayBlocks));
}

// Relays client blocks while the client has more ready, for a fair share of
// the worker's turn; the first block starts with the `lead` bytes the waiting
// receive took. A block shorter than the buffer found the socket empty.
void TRelayLink::RelayBlocks(std::size_t lead) {
  const auto receive = [this](std::uint8_t* data, std::size_t length) {
    return client_.ReceiveSome(data, length);
  };
  for (int turn = 0; turn < kReceivesPerTurn; ++turn) {
    if (turn > 0 && Stopping()) return Close();
    TLent<TBlockBuffer> block = worker_.Buffers().LendBlock();
    const std::ptrdiff_t received = FillBlock(block, client_lead_, lead, receive);
    lead = 0;
    if (received == kSocketWouldBlock) return WaitClientData();
    if (received <= 0) return Close();  // the client has closed, or its socket failed
    const auto length = static_cast<std::size_t>(received);
    const std::optional<std::size_t> taken = SendToServer(block.Data(), length);
    if (!taken) return Close();
    if (*taken < length) return HoldBlock(block, *taken, length - *taken);
    if (length < block.Size()) return WaitClientData();
  }
  WaitClientData();
}

// One call of the handler's Send per block or remainder. Returns how many
// bytes the server took, or none when the send failed. A call the socket
// could not take at all sent and traced nothing: it took nothing, and is
// repeated unchanged once the socket is writable.
std::optional<std::size_t> TRelayLink::SendToServer(const std::uint8_t* data, std::size_t length) {
  const std::ptrdiff_t sent = handler_->Send(data, length);
  if (sent == kSocketWouldBlock) return 0;
  if (sent < 0) return std::nullopt;
  return std::min(static_cast<std::size_t>(sent), length);
}

void TRelayLink::HoldBlock(TLent<TBlockBuffer>& block, std::size_t offset, std::size_t length) {
  block_.Take(block, offset, length);
  server_.WaitWritable(Resume(&TRelayLink::SendHeldBlock));
}

void TRelayLink::SendHeldBlock() {
  if (SendHeld(block_, &TRelayLink::SendToServer, server_, &TRelayLink::SendHeldBlock))
    RelayBlocks(0);
}

// ---- server to client ------------------------------------------------------

void TRelayLink::WaitServerData() {
  server_.Receive(server_lead_.Buffer(Shared().Settings.ReceiveBlockSize),
                  Resume(&TRelayLink::RelayReplies));
}

// Small replies are cheapest copied through the worker's buffer; once a
// receive fills the buffer the server is sending in bulk, and the rest of the
// turn moves socket to socket through the pipe where the system has one.
// The first reply starts with the `lead` bytes the waiting receive took.
void TRelayLink::RelayReplies(std::size_t lead) {
  bool bulk = false;
  for (int turn = 0; turn < kReceivesPerTurn; ++turn) {
    if (turn > 0 && Stopping()) return Close();
    const TReply reply = bulk && splice_replies_ ? SpliceReply() : ReceiveReply(lead);
    lead = 0;
    bulk = true;  // a reply that did not fill the buffer has ended the turn
    if (reply == TReply::kHeld || reply == TReply::kClosed) return;
    if (reply == TReply::kDrained) return WaitServerData();
  }
  WaitServerData();
}

// Without a pipe (no descriptors left) the reply is copied instead.
TRelayLink::TReply TRelayLink::SpliceReply() {
  TLent<TPipe> pipe = worker_.Buffers().LendPipe();
  if (!pipe) return ReceiveReply(0);
  const std::ptrdiff_t moved = pipe->FillFrom(server_.Native());
  if (moved == kSocketWouldBlock) return TReply::kDrained;
  if (moved <= 0) {
    Close();  // the server has closed, or its socket failed
    return TReply::kClosed;
  }
  if (!FlushLentPipe(pipe, static_cast<std::size_t>(moved)))
    return closed_ ? TReply::kClosed : TReply::kHeld;
  return static_cast<std::size_t>(moved) < pipe.Size() ? TReply::kDrained : TReply::kMore;
}

// The lent pipe must be empty again before this step ends: what the client
// cannot take now stays in the pipe, which this connection then takes.
bool TRelayLink::FlushLentPipe(TLent<TPipe>& pipe, std::size_t length) {
  switch (Drain(*pipe, client_.Native(), length)) {
    case TFlush::kDone:
      return true;
    case TFlush::kBlocked:
      reply_pipe_.Take(pipe, 0, length);
      client_.WaitWritable(Resume(&TRelayLink::FlushHeldPipe));
      return false;
    case TFlush::kFailed:
      break;
  }
  pipe.Discard();
  Close();
  return false;
}

void TRelayLink::FlushHeldPipe() {
  std::size_t left = reply_pipe_.Length();
  const TFlush flush = Drain(*reply_pipe_, client_.Native(), left);
  reply_pipe_.Consume(reply_pipe_.Length() - left);
  switch (flush) {
    case TFlush::kDone:
      worker_.Buffers().Return(reply_pipe_.Release());
      return RelayReplies(0);
    case TFlush::kBlocked:
      client_.WaitWritable(Resume(&TRelayLink::FlushHeldPipe));
      return;
    case TFlush::kFailed:
      return Close();
  }
}

TRelayLink::TReply TRelayLink::ReceiveReply(std::size_t lead) {
  TLent<TBlockBuffer> block = worker_.Buffers().LendBlock();
  const std::ptrdiff_t received = FillBlock(
      block, server_lead_, lead,
      [this](std::uint8_t* data, std::size_t length) { return server_.ReceiveSome(data, length); });
  if (received == kSocketWouldBlock) return TReply::kDrained;
  if (received <= 0) {
    Close();  // the server has closed, or its socket failed
    return TReply::kClosed;
  }
  const auto length = std::min(static_cast<std::size_t>(received), block.Size());
  const std::optional<std::size_t> sent = SendToClient(block.Data(), length);
  if (!sent) {
    Close();
    return TReply::kClosed;
  }
  if (*sent < length) {
    reply_.Take(block, *sent, length - *sent);
    client_.WaitWritable(Resume(&TRelayLink::SendHeldReply));
    return TReply::kHeld;
  }
  return length < block.Size() ? TReply::kDrained : TReply::kMore;
}

// Sends as much as the client takes now: how many bytes it took, or none when
// its socket failed.
std::optional<std::size_t> TRelayLink::SendToClient(const std::uint8_t* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const std::ptrdiff_t sent = SendSome(client_.Native(), data + done, length - done);
    if (sent == kSocketWouldBlock) break;
    if (sent <= 0) return std::nullopt;
    done += static_cast<std::size_t>(sent);
  }
  return done;
}

void TRelayLink::SendHeldReply() {
  if (SendHeld(reply_, &TRelayLink::SendToClient, client_, &TRelayLink::SendHeldReply))
    RelayReplies(0);
}

// ---- either direction ------------------------------------------------------

bool TRelayLink::SendHeld(THeld<TBlockBuffer>& held, TSend send, TSocket& to,
                          void (TRelayLink::*again)()) {
  const std::optional<std::size_t> sent = (this->*send)(held.Data(), held.Length());
  if (!sent) {
    Close();
    return false;
  }
  held.Consume(*sent);
  if (!held.Empty()) {
    to.WaitWritable(Resume(again));
    return false;
  }
  worker_.Buffers().Return(held.Release());
  return true;
}

}  // namespace dbtap
