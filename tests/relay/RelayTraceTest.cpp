// What the tracer sees: one call of the handler's Send per client receive,
// traced from its own start; after a short send the remainder is a call of
// its own; a failed send is traced all the same; replies are never traced.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "relay/TraceConnection.h"
#include "relay/buffers/Lead.h"
#include "tests/relay/RelayFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/PlatformOnly.h"
#include "tests/support/RequestBytes.h"
#include "tests/support/TestData.h"
#include "trace/EncryptedWire.h"
#include "trace/TraceRequest.h"

namespace dbtap::test {
namespace {

using TChunks = std::vector<std::vector<std::uint8_t>>;

std::vector<std::uint8_t> Join(const std::vector<std::uint8_t>& a,
                               const std::vector<std::uint8_t>& b) {
  std::vector<std::uint8_t> joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

std::vector<std::uint8_t> Part(const std::vector<std::uint8_t>& bytes, std::size_t from,
                               std::size_t to) {
  return {bytes.begin() + from, bytes.begin() + to};
}

std::vector<std::uint8_t> Taken(const std::vector<TSendCall>& calls) {
  std::vector<std::uint8_t> taken;
  for (const auto& call : calls) {
    if (call.Result > 0)
      taken.insert(taken.end(), call.Bytes.begin(), call.Bytes.begin() + call.Result);
  }
  return taken;
}

struct TChunkCase {
  const char* Name;
  TChunks Chunks;
};

class RelayTraceChunks : public TRelayFixture, public ::testing::WithParamInterface<TChunkCase> {};

// The client writes each chunk only after the previous one came back from the
// echo server, so each chunk is one receive at the relay and one Send call.
// The echoed replies are requests too: tracing them would add lines.
TEST_P(RelayTraceChunks, EachReceiveIsOneCallTracedFromItsStart) {
  TLoopbackServer server(Echo);
  StartRelay(server.Port());
  TFd client = ConnectTo(Port());
  ASSERT_TRUE(client.Valid());
  std::size_t total = 0;
  for (const auto& chunk : GetParam().Chunks) {
    ASSERT_TRUE(SendAll(client.Get(), chunk));
    std::vector<std::uint8_t> echoed(chunk.size());
    ASSERT_TRUE(ReceiveExactly(client.Get(), echoed.data(), echoed.size()));
    ASSERT_EQ(echoed, chunk);
    total += chunk.size();
  }
  const auto sends = WaitForSendLog(0);
  ASSERT_TRUE(sends);
  ASSERT_TRUE(WaitUntil([&] { return sends->BytesTaken() == total; }, kSocketTimeout));

  const auto calls = sends->Calls();
  ASSERT_EQ(calls.size(), GetParam().Chunks.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].Bytes, GetParam().Chunks[i]) << "call " << i;
    EXPECT_EQ(calls[i].Result, static_cast<std::ptrdiff_t>(calls[i].Bytes.size()));
  }
  const auto lines = lines_.Lines();
  EXPECT_EQ(lines, ExpectedTrace(calls));
  EXPECT_FALSE(lines.empty());
}

const auto kAttach = AttachRequest("/data/employee.fdb");
const auto kOther = AttachRequest("C:\\other.gdb");

INSTANTIATE_TEST_SUITE_P(
    Chunks, RelayTraceChunks,
    ::testing::Values(TChunkCase{"OneRequest", {kAttach}},
                      TChunkCase{"TwoRequestsInOneChunk", {Join(kAttach, kOther)}},
                      TChunkCase{"RequestSplitOverTwoChunks",
                                 {Part(kAttach, 0, 10), Part(kAttach, 10, kAttach.size())}},
                      TChunkCase{"SeveralRequestsOneByOne", {kAttach, kOther, kAttach}}),
    [](const auto& info) { return info.param.Name; });

using RelayTrace = TRelayFixture;

// A chunk larger than the receive block reaches the server in blocks of at
// most 32768 bytes, each traced on its own.
TEST_F(RelayTrace, ALargeWriteIsRelayedInReceiveBlocks) {
  std::atomic<std::size_t> received{0};
  TLoopbackServer server([&](int fd) {
    std::uint8_t chunk[65536];
    for (std::ptrdiff_t n; (n = Receive(fd, chunk, sizeof chunk)) > 0;) received += n;
  });
  StartRelay(server.Port());
  const auto data = RandomBytes(1 << 20, 3);
  TFd client = ConnectTo(Port());
  ASSERT_TRUE(SendAll(client.Get(), data));
  const auto sends = WaitForSendLog(0);
  ASSERT_TRUE(sends);
  ASSERT_TRUE(WaitUntil([&] { return sends->BytesTaken() == data.size(); }, kSocketTimeout));

  const auto calls = sends->Calls();
  for (const auto& call : calls) EXPECT_LE(call.Bytes.size(), 32768u);
  EXPECT_GE(calls.size(), data.size() / 32768);
  EXPECT_EQ(Taken(calls), data);
  EXPECT_EQ(lines_.Lines(), ExpectedTrace(calls));
}

// A request the client writes at once is one block, however its bytes are
// received: the relay waits with a small first receive and completes the
// block from the socket, so a request never splits at that first receive.
TEST_F(RelayTrace, ARequestWrittenAtOnceIsOneBlock) {
  struct TCase {
    std::size_t Bytes;
    std::vector<std::size_t> Blocks;
  };
  constexpr std::size_t kLead = TLead::kBytes;
  const TCase cases[] = {{kLead - 1, {kLead - 1}}, {kLead, {kLead}}, {kLead + 1, {kLead + 1}},
                         {4000, {4000}},           {32768, {32768}}, {40000, {32768, 7232}}};
  std::atomic<std::size_t> received{0};
  TLoopbackServer server([&](int fd) {
    std::uint8_t chunk[65536];
    for (std::ptrdiff_t n; (n = Receive(fd, chunk, sizeof chunk)) > 0;) received += n;
  });
  StartRelay(server.Port());
  std::size_t total = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TCase& test = cases[i];
    const auto data = RandomBytes(test.Bytes, static_cast<unsigned>(10 + i));
    TFd client = ConnectTo(Port());
    ASSERT_TRUE(SendAll(client.Get(), data));
    total += test.Bytes;
    ASSERT_TRUE(WaitUntil([&] { return received == total; }, kSocketTimeout)) << test.Bytes;
    const auto sends = WaitForSendLog(i);
    ASSERT_TRUE(sends);
    // A send is recorded once its bytes are on their way, so the server may
    // hold them all before the last record is there.
    ASSERT_TRUE(WaitUntil([&] { return sends->BytesTaken() == test.Bytes; }, kSocketTimeout));
    const auto calls = sends->Calls();
    std::vector<std::size_t> blocks;
    for (const auto& call : calls) blocks.push_back(call.Bytes.size());
    EXPECT_EQ(blocks, test.Blocks) << test.Bytes << " bytes";
    EXPECT_EQ(Taken(calls), data);
  }
}

// An op_prepare_statement of exactly `size` bytes, its SQL text starting with
// `tag`.
TBytes SizedPrepare(std::size_t size, std::string_view tag = "") {
  constexpr std::size_t kFields = 5 * 4 + 4 + 4;  // up to the SQL's count; items; buffer length
  std::string sql = "SELECT '" + std::string(tag);
  for (std::size_t i = 0; sql.size() < size - kFields - 19; ++i) sql += "0123456789ABCDEF"[i % 16];
  sql += "' FROM RDB$DATABASE";
  TBytes request = PrepareRequest(7, 3, 3, sql).String("").Int(1024);
  EXPECT_EQ(request.size(), size);
  return request;
}

// One of exactly one receive block, whose SQL text is far larger than a short
// send takes.
TBytes BlockSizedPrepare() {
  return SizedPrepare(32768);
}

// The server reads nothing at first through a small receive buffer, so the
// relay's sends come up short. The client writes one whole prepare request of
// one receive block at a time, each once the one before it was sent, so each
// block is one request, until one comes up short: it must be traced with all
// its bytes, whole SQL text and all. Its remainder must be the next call,
// exactly once, and be traced from its own start; no byte may be sent twice.
TEST_F(RelayTrace, AShortSendIsTracedWholeAndTheRemainderFromItsOwnStart) {
  std::atomic<bool> reading{false};
  std::atomic<std::size_t> received{0};
  TLoopbackServer server(
      [&](int fd) {
        WaitUntil([&] { return reading.load(); }, kSocketTimeout);
        std::uint8_t chunk[65536];
        for (std::ptrdiff_t n; (n = Receive(fd, chunk, sizeof chunk)) > 0;) received += n;
      },
      4096);
  StartRelay(server.Port());
  const TBytes request = BlockSizedPrepare();
  TFd client = ConnectTo(Port());
  ASSERT_TRUE(client.Valid());
  TBytes stream;
  std::shared_ptr<TSendLog> sends;
  for (std::size_t calls = 0; calls < 1024; ++calls) {  // 32 MiB at most
    ASSERT_TRUE(SendAll(client.Get(), request));
    stream.insert(stream.end(), request.begin(), request.end());
    if (!sends) sends = WaitForSendLog(0);
    ASSERT_TRUE(sends);
    // A socket that takes nothing holds the block back, and no call is made.
    if (!WaitUntil([&] { return sends->CallCount() == calls + 1; }, std::chrono::seconds(1))) break;
    const TSendCall last = sends->Calls().back();
    if (static_cast<std::size_t>(last.Result) < last.Bytes.size()) break;
  }
  reading = true;
  ASSERT_TRUE(WaitUntil([&] { return received == stream.size(); }, kSocketTimeout));
  ASSERT_TRUE(WaitUntil([&] { return sends->BytesTaken() == stream.size(); }, kSocketTimeout));

  const auto calls = sends->Calls();
  std::size_t whole_requests = 0, whole_requests_cut_short = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    ASSERT_GE(calls[i].Result, 1) << "call " << i;
    ASSERT_LE(calls[i].Bytes.size(), 32768u);
    const auto taken = static_cast<std::size_t>(calls[i].Result);
    const bool whole_request = calls[i].Bytes == request;
    whole_requests += whole_request;
    if (taken < calls[i].Bytes.size()) {
      whole_requests_cut_short += whole_request;
      ASSERT_LT(i + 1, calls.size());
      EXPECT_EQ(calls[i + 1].Bytes, Part(calls[i].Bytes, taken, calls[i].Bytes.size()))
          << "the call after call " << i << " must hold exactly its remainder";
    }
  }
  EXPECT_EQ(Taken(calls), stream);
  EXPECT_GT(whole_requests_cut_short, 0u) << "no request's own send came up short";
  // Lines of 32 KiB: only say whether they match.
  const auto lines = lines_.Lines();
  EXPECT_TRUE(lines == ExpectedTrace(calls)) << "the lines are not the calls' traces";
  const std::string sql_line = ExpectedTrace({{request, 0}}).at(4);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), sql_line),
            static_cast<std::ptrdiff_t>(whole_requests))
      << "every call that held a whole request shows its whole SQL text";
}

// The server reads nothing at first, through a small receive buffer, so the
// relay's socket towards it fills up. The client writes one request at a
// time, each once the relay has tried to send the one before, until the
// socket refuses one outright: it took nothing, so the relay holds the
// request and makes the very same call once the socket takes bytes again.
// A refused attempt traces nothing: every request's lines come once, in the
// order the requests were written. (The system takes a socket's bytes in
// segments of some KiB; requests of 8 KiB fill them exactly, so a full socket
// mostly refuses the next request rather than cutting it short. A request
// cut short is let out, and the filling goes on.)
TEST_F(RelayTrace, ARequestTheSocketRefusedIsTracedOnceWhenItGoesOut) {
  std::atomic<std::size_t> readable{0}, received{0};  // how much the server may read, has read
  TLoopbackServer server(
      [&](int fd) {
        std::uint8_t chunk[65536];
        while (WaitUntil([&] { return received < readable; }, kSocketTimeout)) {
          const std::ptrdiff_t n = Receive(fd, chunk, std::min(sizeof chunk, readable - received));
          if (n <= 0) return;
          received += n;
        }
      },
      4096);
  StartRelay(server.Port());
  TFd client = ConnectTo(Port());
  ASSERT_TRUE(client.Valid());
  std::vector<TBytes> requests;
  TBytes stream;
  std::shared_ptr<TSendLog> sends;
  std::size_t attempts = 0;
  const auto attempted = [&] {
    const bool more = WaitUntil([&] { return sends->CallCount() + sends->Refusals() > attempts; },
                                kSocketTimeout);
    attempts = sends->CallCount() + sends->Refusals();
    return more;
  };
  while (requests.size() < 4096 && (!sends || sends->Refusals() == 0)) {
    requests.push_back(SizedPrepare(8192, std::to_string(requests.size()) + " "));
    stream.insert(stream.end(), requests.back().begin(), requests.back().end());
    ASSERT_TRUE(SendAll(client.Get(), requests.back()));
    if (!sends) sends = WaitForSendLog(0);
    ASSERT_TRUE(sends);
    ASSERT_TRUE(attempted());
    const TSendCall last = sends->Calls().back();
    if (static_cast<std::size_t>(last.Result) < last.Bytes.size()) {
      readable = stream.size();  // cut short: let the remainder out
      ASSERT_TRUE(attempted());
    }
  }
  ASSERT_GT(sends->Refusals(), 0u) << "no send was refused outright";
  readable = std::numeric_limits<std::size_t>::max();
  ASSERT_TRUE(WaitUntil([&] { return received == stream.size(); }, kSocketTimeout));
  ASSERT_TRUE(WaitUntil([&] { return sends->BytesTaken() == stream.size(); }, kSocketTimeout));

  const auto calls = sends->Calls();
  EXPECT_EQ(Taken(calls), stream);
  const auto lines = lines_.Lines();
  EXPECT_TRUE(lines == ExpectedTrace(calls)) << "the lines are not the calls' traces";
  std::vector<std::string> sql_lines, expected_sql_lines;
  for (const TBytes& request : requests)
    expected_sql_lines.push_back(ExpectedTrace({{request, 0}}).at(4));
  for (const std::string& line : lines)
    if (line.starts_with("\tSQL")) sql_lines.push_back(line);
  EXPECT_TRUE(sql_lines == expected_sql_lines)
      << sql_lines.size() << " SQL lines for " << requests.size() << " requests";
}

// Sends first, traces second: by the time the operation line of a block is
// written, the server has every byte of that block. The sink waits for them
// (bounded) while the line is being written, so a relay that traced before
// sending would keep them from the server until the wait ran out.
TEST_F(RelayTrace, TheServerHoldsABlockBeforeItsTraceLineExists) {
  std::atomic<std::size_t> received{0};
  TLoopbackServer server([&](int fd) {
    std::uint8_t buffer[4096];
    std::ptrdiff_t got;
    while ((got = Receive(fd, buffer, sizeof buffer)) > 0) received += got;
  });
  const auto request = AttachRequest("/sent/first.fdb");
  struct TWatchingSink : TLogSink {
    std::function<void()> OnLine;
    void Append(std::span<const std::string_view> lines) override {
      for (std::size_t i = 0; i < lines.size(); ++i) OnLine();
    }
  } sink;
  // Written on the relay's thread, read once `lines` shows all three were written.
  std::vector<std::size_t> received_at_line;
  std::atomic<std::size_t> lines{0};
  sink.OnLine = [&] {
    WaitUntil([&] { return received == request.size(); }, std::chrono::seconds(3));
    received_at_line.push_back(received);
    ++lines;
  };
  install_ = [&](TRelayConnection& connection) {
    connection.SetIOHandler(std::make_unique<TTraceConnection>(sink));
  };
  StartRelay(server.Port());
  TFd client = ConnectTo(Port());
  ASSERT_TRUE(SendAll(client.Get(), request));
  // op_attach, its path and its DPB.
  ASSERT_TRUE(WaitUntil([&] { return lines == 3; }, std::chrono::seconds(10)));
  for (const std::size_t at_line : received_at_line) EXPECT_EQ(at_line, request.size());
}

// Bytes that look like an op_attach with a path, as ciphertext may: decoded,
// they would show invented fields.
TBytes Ciphertext(unsigned seed) {
  TBytes bytes = RandomBytes(200, seed);
  const TBytes looks_like = AttachRequest("/invented.fdb");
  std::copy(looks_like.begin(), looks_like.end(), bytes.begin());
  return bytes;
}

TLines TracedAsRequest(const TBytes& bytes) {
  TRecordingSink sink;
  TraceRequest(bytes.data(), bytes.size(), sink);
  return sink.Lines();
}

TLines Concat(std::initializer_list<TLines> parts) {
  TLines all;
  for (const TLines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Three connections at once, each with the trace handler the program uses and
// a log of its own. Only the one whose block began with op_crypt shows its
// later blocks as encrypted, with the hint once; an op_crypt behind another
// request in its block is not seen, and that connection is decoded as before.
TEST_F(RelayTrace, OnlyTheConnectionThatAskedForEncryptionShowsItsBlocksAsEncrypted) {
  std::array<TRecordingSink, 3> sinks;
  std::atomic<std::size_t> installed{0};
  install_ = [&](TRelayConnection& connection) {
    connection.SetIOHandler(std::make_unique<TTraceConnection>(sinks.at(installed++)));
  };
  TLoopbackServer server(Echo);
  StartRelay(server.Port());
  std::array<TFd, 3> clients;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    clients[i] = ConnectTo(Port());
    ASSERT_TRUE(clients[i].Valid());
    ASSERT_TRUE(WaitUntil([&] { return installed == i + 1; }, kSocketTimeout));
  }
  // One block per write: each waits for its echo.
  const auto block = [&](std::size_t client, const TBytes& bytes) {
    ASSERT_TRUE(SendAll(clients[client].Get(), bytes));
    TBytes echoed(bytes.size());
    ASSERT_TRUE(ReceiveExactly(clients[client].Get(), echoed.data(), echoed.size()));
  };
  const TBytes attach = AttachRequest("/data/employee.fdb");
  const TBytes crypt = TRequest().Int(kOpCrypt).String("Arc4").String("Symmetric");
  const TBytes attach_then_crypt = Join(attach, crypt);
  const TBytes first = Ciphertext(1), second = Ciphertext(2), third = Ciphertext(3);
  block(0, attach);
  block(1, attach_then_crypt);
  block(0, crypt);
  block(2, first);
  block(0, first);
  block(1, second);
  block(0, second);
  block(2, crypt);
  block(0, third);
  block(2, third);

  const std::string sizes = " (" + std::to_string(first.size()) + " bytes)";
  const std::array<TLines, 3> expected = {
      Concat({TracedAsRequest(attach),
              {"op_crypt", std::string(kEncryptedLine) + sizes, std::string(kEncryptedHint),
               std::string(kEncryptedLine) + sizes, std::string(kEncryptedLine) + sizes}}),
      Concat({TracedAsRequest(attach_then_crypt), TracedAsRequest(second)}),
      Concat({TracedAsRequest(first),
              {"op_crypt", std::string(kEncryptedLine) + sizes, std::string(kEncryptedHint)}}),
  };
  for (std::size_t i = 0; i < sinks.size(); ++i) {
    EXPECT_TRUE(
        WaitUntil([&] { return sinks[i].Lines().size() >= expected[i].size(); }, kSocketTimeout));
    EXPECT_EQ(sinks[i].Lines(), expected[i]) << "connection " << i;
  }
}

#ifndef _WIN32
// The server resets the connection while the relay is about to send the
// second block: the send fails (-1), its bytes are traced anyway, and the
// connection ends.
TEST_F(RelayTrace, AFailedSendIsStillTracedAndEndsTheConnection) {
  const auto first = AttachRequest("/first.fdb");
  const auto second = AttachRequest("/second.fdb");
  std::atomic<bool> got_first{false}, in_second_send{false}, reset_done{false};
  TLoopbackServer server([&](int fd) {
    std::vector<std::uint8_t> block(first.size());
    if (!ReceiveExactly(fd, block.data(), block.size())) return;
    got_first = true;
    WaitUntil([&] { return in_second_send.load(); }, kSocketTimeout);
    AbortConnection(fd);
    reset_done = true;
  });
  prepare_send_log_ = [&](TSendLog& sends) {
    sends.BeforeSend = [&](std::size_t call, TNativeSocket socket) {
      if (call != 1) return;
      in_second_send = true;
      WaitUntil([&] { return reset_done.load(); }, kSocketTimeout);
      // The server sends nothing: the socket turns readable once the reset has landed.
      WaitReadable(socket, kSocketTimeout);
    };
  };
  StartRelay(server.Port());
  TFd client = ConnectTo(Port());
  ASSERT_TRUE(SendAll(client.Get(), first));
  ASSERT_TRUE(WaitUntil([&] { return got_first.load(); }, kSocketTimeout));
  ASSERT_TRUE(SendAll(client.Get(), second));
  EXPECT_TRUE(ReadUntilClosed(client.Get(), std::chrono::seconds(5)));

  const auto sends = WaitForSendLog(0);
  ASSERT_TRUE(sends);
  ASSERT_TRUE(WaitUntil([&] { return sends->CallCount() == 2; }, kSocketTimeout));
  const auto calls = sends->Calls();
  EXPECT_EQ(calls[1].Bytes, second);
  EXPECT_EQ(calls[1].Result, -1);
  // The failed send's lines come last, whole: the path of the second request.
  const auto lines = lines_.Lines();
  EXPECT_EQ(lines, ExpectedTrace(calls));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], "\tDataBase: /second.fdb");
}
#else
DBTAP_NOT_ON_THIS_PLATFORM(TEST_F, RelayTrace, AFailedSendIsStillTracedAndEndsTheConnection,
                           "POSIX only: the server's reset needs SO_LINGER aborts");
#endif

}  // namespace
}  // namespace dbtap::test
