#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "relay/buffers/BufferPool.h"
#include "relay/buffers/Lead.h"
#include "relay/connection/RelaySocket.h"
#include "relay/connection/RelayWorker.h"
#include "relay/hook/RelayConnection.h"
#include "relay/hook/SocketHandler.h"

namespace dbtap {

// One relayed client connection and its outbound side, run by one worker.
//
// Client to server: the connection waits with a receive into a small buffer
// of its own (the lead), so a waiting connection costs the event loop no
// re-arming and holds no block; the lead's bytes start a block (at most
// ReceiveBlockSize bytes) in the buffer the worker lends for the step, one
// more receive completes it when the lead came full, and the block goes to
// the I/O handler's Send. When the server socket takes
// only part of it, the connection takes the buffer for itself and the rest
// becomes a new Send once the socket is writable again; until the block is
// fully written the client is not read (back-pressure).
//
// Server to client: the same, past the I/O handler and untraced; bulk replies
// move socket to socket through the worker's pipe (splice) where the system
// has one, the rest through the worker's buffer.
//
// A socket error, an end of stream on either side, or a failed send ends the
// connection: both sockets are closed.
class TRelayLink final : public TRelayConnection,
                         public TLinkList::TNode,
                         public std::enable_shared_from_this<TRelayLink> {
 public:
  using TSocket = TRelaySocket;

  TRelayLink(TRelayWorker& worker, TSocket client);
  ~TRelayLink() override;

  void SetIOHandler(std::unique_ptr<TSocketHandler> handler) override;

  // On the worker's thread: fires OnConnect, then opens the outbound side.
  void Start();
  void Close();

 private:
  template <typename... TArgs>
  auto Resume(void (TRelayLink::*step)(TArgs...));
  TRelayContext& Shared() const { return worker_.Shared(); }
  bool Stopping() const;
  void OpenServerSide();
  void OnServerConnected();

  // What one reply step left: more may be ready, the server's socket is
  // drained, the client has yet to take what the step holds, or the
  // connection has ended.
  enum class TReply { kMore, kDrained, kHeld, kClosed };

  void WaitClientData();
  void RelayBlocks(std::size_t lead);
  std::optional<std::size_t> SendToServer(const std::uint8_t* data, std::size_t length);
  void HoldBlock(TLent<TBlockBuffer>& block, std::size_t offset, std::size_t length);
  void SendHeldBlock();

  void WaitServerData();
  void RelayReplies(std::size_t lead);
  TReply SpliceReply();
  bool FlushLentPipe(TLent<TPipe>& pipe, std::size_t length);
  void FlushHeldPipe();
  TReply ReceiveReply(std::size_t lead);
  std::optional<std::size_t> SendToClient(const std::uint8_t* data, std::size_t length);
  void SendHeldReply();

  // Sends what `held` still holds with `send` (SendToServer or SendToClient).
  // Returns true once all of it is sent and its block returned; false when
  // the connection waits for `to` to take more (going on at `again`) or has
  // closed.
  using TSend = std::optional<std::size_t> (TRelayLink::*)(const std::uint8_t*, std::size_t);
  bool SendHeld(THeld<TBlockBuffer>& held, TSend send, TSocket& to, void (TRelayLink::*again)());

  TRelayWorker& worker_;
  TSocket client_;
  TSocket server_;
  std::unique_ptr<TSocketHandler> handler_;
  bool splice_replies_ = false;
  bool closed_ = false;

  // What the waiting receives took first, on either side.
  TLead client_lead_;
  TLead server_lead_;

  // Client bytes the server has not taken yet.
  THeld<TBlockBuffer> block_;
  // Reply bytes the client has not taken yet, in a pipe or in a block.
  THeld<TPipe> reply_pipe_;
  THeld<TBlockBuffer> reply_;
};

}  // namespace dbtap
