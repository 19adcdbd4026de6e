#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "relay/TraceConnection.h"

namespace dbtap::test {

// One completed call of the handler's Send (a call the full socket refused is
// no call: the relay repeats it): the bytes it was given and what it returned.
struct TSendCall {
  std::vector<std::uint8_t> Bytes;
  std::ptrdiff_t Result = 0;
};

// The record of one connection's sends; it outlives the connection.
class TSendLog {
 public:
  void Add(TSendCall call);
  std::vector<TSendCall> Calls() const;
  std::size_t CallCount() const;
  std::uint64_t BytesTaken() const;  // sum of the successful results

  // A send the full socket refused outright (it took nothing).
  void AddRefusal();
  std::size_t Refusals() const;
  // Whether the relay holds bytes back: a send was refused or came up short.
  bool HeldBack() const;

  // Runs at the start of every attempt, refused ones included, with the
  // attempt's number (from 0) and the connection's server-side socket; set
  // it before the connection sends.
  std::function<void(std::size_t attempt, TNativeSocket socket)> BeforeSend;

 private:
  mutable std::mutex mutex_;
  std::vector<TSendCall> calls_;
  std::size_t refusals_ = 0;
};

// The trace handler, recording its completed sends.
class TRecordingConnection : public TTraceConnection {
 public:
  TRecordingConnection(TLogSink& log, std::shared_ptr<TSendLog> sends)
      : TTraceConnection(log), sends_(std::move(sends)) {}

  std::ptrdiff_t Send(const std::uint8_t* buffer, std::size_t length) override;

 private:
  std::shared_ptr<TSendLog> sends_;
  std::size_t started_ = 0;
};

// The lines TraceRequest writes for these calls, one call after the other.
std::vector<std::string> ExpectedTrace(const std::vector<TSendCall>& calls);

}  // namespace dbtap::test
