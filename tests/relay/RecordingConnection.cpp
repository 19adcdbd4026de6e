/*
 * Records what a connection's trace handler sends, so that a test can work out the trace lines to
 * expect. Send forwards to the real handler and files the outcome in a shared log, as a call or as
 * a refusal. The log's mutex covers both, since relay and test threads use it.
 */
#include "tests/relay/RecordingConnection.h"

#include <algorithm>

#include "tests/support/RecordingSink.h"
#include "trace/TraceRequest.h"

namespace dbtap::test {

void TSendLog::Add(TSendCall call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<TSendCall> TSendLog::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::size_t TSendLog::CallCount() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

std::uint64_t TSendLog::BytesTaken() const {
  std::lock_guard lock(mutex_);
  std::uint64_t total = 0;
  for (const auto& call : calls_) total += call.Result > 0 ? call.Result : 0;
  return total;
}

void TSendLog::AddRefusal() {
  std::lock_guard lock(mutex_);
  ++refusals_;
}

std::size_t TSendLog::Refusals() const {
  std::lock_guard lock(mutex_);
  return refusals_;
}

bool TSendLog::HeldBack() const {
  std::lock_guard lock(mutex_);
  // A short send counts, say 60 of 100 bytes; a negative result is a failure and does not.
  return refusals_ > 0 || std::any_of(calls_.begin(), calls_.end(), [](const TSendCall& call) {
           return call.Result >= 0 && static_cast<std::size_t>(call.Result) < call.Bytes.size();
         });
}

std::ptrdiff_t TRecordingConnection::Send(const std::uint8_t* buffer, std::size_t length) {
  // Called without the log's mutex, so a hook that blocks leaves the log readable.
  if (sends_->BeforeSend) sends_->BeforeSend(started_, Socket());
  ++started_;
  const std::ptrdiff_t result = TTraceConnection::Send(buffer, length);
  // Adding a refused attempt as a call would repeat its bytes in the expected trace.
  if (result == kSocketWouldBlock) {
    sends_->AddRefusal();
  } else {
    sends_->Add({{buffer, buffer + length}, result});
  }
  return result;
}

std::vector<std::string> ExpectedTrace(const std::vector<TSendCall>& calls) {
  TRecordingSink lines;
  for (const auto& call : calls) TraceRequest(call.Bytes.data(), call.Bytes.size(), lines);
  return lines.Lines();
}

}  // namespace dbtap::test
