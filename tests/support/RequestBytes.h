#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Request bytes as clients write them, for the tests, the benchmarks and the
// fuzz seeds.
namespace dbtap::test {

using TBytes = std::vector<std::uint8_t>;

// A request field by field, in XDR: integers of 4 bytes, most significant
// first; counted strings (their length, their bytes, then filler up to a
// multiple of 4).
class TRequest {
 public:
  // Clients fill with zeros; a test may pick a filler the tracer must never
  // show.
  explicit TRequest(std::uint8_t filler = 0) : filler_(filler) {}

  TRequest& Int(std::int32_t value);
  TRequest& String(std::string_view data);
  TRequest& String(const TBytes& data);
  TRequest& Raw(std::string_view data);  // bytes as they are, no count, no filler
  TRequest& CutTo(std::size_t length);   // the first `length` bytes only

  const TBytes& Bytes() const { return bytes_; }
  operator const TBytes&() const { return bytes_; }

 private:
  TBytes bytes_;
  std::uint8_t filler_;
};

// A parameter block (database or transaction parameters, item lists): a
// version byte, then entries. Text is taken byte for byte.
class TParameterBlock {
 public:
  TParameterBlock() = default;
  explicit TParameterBlock(std::uint8_t version) { bytes_.push_back(version); }

  TParameterBlock& Byte(std::uint8_t value);
  TParameterBlock& Raw(std::string_view data);
  // An entry with a one-byte length, the usual layout.
  TParameterBlock& Text(std::uint8_t code, std::string_view value);
  // An entry with a four-byte length, least significant first (version 2).
  TParameterBlock& WideText(std::uint8_t code, std::string_view value);
  TParameterBlock& CutTo(std::size_t length);

  const TBytes& Bytes() const { return bytes_; }
  operator const TBytes&() const { return bytes_; }

 private:
  TBytes bytes_;
};

// Operation codes the tests and seeds write requests with.
inline constexpr std::int32_t kOpConnect = 1;
inline constexpr std::int32_t kOpResponse = 9;
inline constexpr std::int32_t kOpAttach = 19;
inline constexpr std::int32_t kOpDetach = 21;
inline constexpr std::int32_t kOpTransaction = 29;
inline constexpr std::int32_t kOpCommit = 30;
inline constexpr std::int32_t kOpRollback = 31;
inline constexpr std::int32_t kOpInfoDatabase = 40;
inline constexpr std::int32_t kOpAllocateStatement = 62;
inline constexpr std::int32_t kOpExecute = 63;
inline constexpr std::int32_t kOpFetch = 65;
inline constexpr std::int32_t kOpFreeStatement = 67;
inline constexpr std::int32_t kOpPrepareStatement = 68;
inline constexpr std::int32_t kOpInfoSql = 70;
inline constexpr std::int32_t kOpCancel = 91;

// op_attach: database object 0, the path, the parameter block.
TBytes AttachRequest(std::string_view path, const TBytes& parameters);
// op_attach for `path` with a small parameter block (version 1, user SYSDBA).
TBytes AttachRequest(std::string_view path);
// op_prepare_statement up to its SQL text; the item list and buffer length
// that follow it are the caller's.
TRequest PrepareRequest(std::int32_t transaction, std::int32_t statement, std::int32_t dialect,
                        std::string_view sql);
}  // namespace dbtap::test
