/*
 * Builds request bytes by appending to a growing vector. Each builder method returns *this, so
 * calls chain and the order of the calls is the order of the bytes; the free functions at the end
 * are such chains. TRequest writes its integers most significant byte first, while
 * TParameterBlock::WideText writes its length least significant first.
 */
#include "tests/support/RequestBytes.h"

#include <algorithm>
#include <utility>

namespace dbtap::test {

namespace {

void AppendText(TBytes& bytes, std::string_view text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

std::string_view AsText(const TBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

TRequest& TRequest::Int(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  // The value 258 (0x00000102) is pushed as 0, 0, 1, 2.
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes_.push_back(static_cast<std::uint8_t>(bits >> shift));
  return *this;
}

TRequest& TRequest::String(std::string_view data) {
  Int(static_cast<std::int32_t>(data.size()));
  AppendText(bytes_, data);
  // The outer % 4 turns a full 4 into no filler: 5 bytes get 3 more, 8 bytes get none. The count
  // written above leaves the filler out.
  bytes_.resize(bytes_.size() + (4 - data.size() % 4) % 4, filler_);
  return *this;
}

TRequest& TRequest::String(const TBytes& data) {
  return String(AsText(data));
}

TRequest& TRequest::Raw(std::string_view data) {
  AppendText(bytes_, data);
  return *this;
}

TRequest& TRequest::CutTo(std::size_t length) {
  // Without the min, a length past the end would make resize append zeros.
  bytes_.resize(std::min(length, bytes_.size()));
  return *this;
}

TParameterBlock& TParameterBlock::Byte(std::uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

TParameterBlock& TParameterBlock::Raw(std::string_view data) {
  AppendText(bytes_, data);
  return *this;
}

TParameterBlock& TParameterBlock::Text(std::uint8_t code, std::string_view value) {
  bytes_.push_back(code);
  bytes_.push_back(static_cast<std::uint8_t>(value.size()));
  return Raw(value);
}

TParameterBlock& TParameterBlock::WideText(std::uint8_t code, std::string_view value) {
  bytes_.push_back(code);
  const auto length = static_cast<std::uint32_t>(value.size());
  for (int shift = 0; shift < 32; shift += 8)
    bytes_.push_back(static_cast<std::uint8_t>(length >> shift));
  return Raw(value);
}

TParameterBlock& TParameterBlock::CutTo(std::size_t length) {
  bytes_.resize(std::min(length, bytes_.size()));
  return *this;
}

TBytes AttachRequest(std::string_view path, const TBytes& parameters) {
  // The chain ends in a reference to a temporary, which is converted and copied into the result
  // before the temporary goes.
  return TRequest().Int(kOpAttach).Int(0).String(path).String(parameters);
}

TBytes AttachRequest(std::string_view path) {
  return AttachRequest(path, TParameterBlock(1).Text(28, "SYSDBA"));  // user name
}

TRequest PrepareRequest(std::int32_t transaction, std::int32_t statement, std::int32_t dialect,
                        std::string_view sql) {
  // The chain yields an lvalue, so the move is what lets the result take over the buffer instead
  // of copying it.
  return std::move(
      TRequest().Int(kOpPrepareStatement).Int(transaction).Int(statement).Int(dialect).String(sql));
}

}  // namespace dbtap::test
