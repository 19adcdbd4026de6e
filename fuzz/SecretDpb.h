#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "blocks/DpbParameterTable.h"

namespace dbtap::fuzz {

// The parameters whose values are secrets: license, encrypt_key, password and
// password_enc. Listed here on their own, not taken from the decoder, so that
// a code dropped from the decoder's list shows up as a leak.
inline bool IsSecret(std::uint8_t code) {
  for (const std::uint8_t secret : {18, 20, 29, 30}) {
    if (code == secret) return true;
  }
  return false;
}

// Calls `change(byte)` for every value byte of every secret parameter in a
// database parameter block, walking the parameters the way the client API
// lays them out (version byte, then code, value length, value) and never
// leaving the block. Version 2 writes each length in four bytes,
// little-endian and unsigned; every other version in one byte.
template <typename Change>
void ChangeSecretValues(std::span<std::uint8_t> block, Change change) {
  if (block.empty()) return;
  const std::size_t width = block[0] == 2 ? 4 : 1;
  std::size_t p = 1;
  while (p < block.size()) {
    const std::uint8_t code = block[p];
    if (code == 0 || code > DpbParameterTable.size()) break;
    const std::int32_t kind = DpbParameterTable[code - 1].Kind;
    if (kind < 1 || kind > 3) break;
    if (block.size() - ++p < width) break;
    std::uint64_t length = 0;
    for (std::size_t i = width; i-- > 0;) length = (length << 8) | block[p + i];
    p += width;
    if (IsSecret(code)) {
      for (std::size_t i = p; i - p < length && i < block.size(); ++i) change(block[i]);
    }
    if (length >= block.size() - p) break;
    p += static_cast<std::size_t>(length);
  }
}

// Where the parameter block of an op_attach request lies within the send:
// operation 19, the database handle, the counted database path, then the
// counted block (its bytes up to the end of the send when cut off). Read
// independently of the tracer, following the XDR rules: big-endian 4-byte
// integers, counted strings padded to a multiple of 4.
inline std::optional<std::span<std::uint8_t>> AttachDpb(std::span<std::uint8_t> request) {
  auto int32_at = [&](std::size_t at) -> std::optional<std::int32_t> {
    if (request.size() < 4 || at > request.size() - 4) return std::nullopt;
    return static_cast<std::int32_t>(
        (std::uint32_t{request[at]} << 24) | (std::uint32_t{request[at + 1]} << 16) |
        (std::uint32_t{request[at + 2]} << 8) | std::uint32_t{request[at + 3]});
  };
  if (int32_at(0) != 19) return std::nullopt;
  const std::optional<std::int32_t> path_length = int32_at(8);
  if (!path_length || *path_length < 0) return std::nullopt;
  const std::size_t path = static_cast<std::size_t>(*path_length);
  if (path > request.size() - 12) return std::nullopt;
  const std::size_t dpb_at = 12 + path + (4 - path % 4) % 4;
  const std::optional<std::int32_t> dpb_length = int32_at(dpb_at);
  if (!dpb_length) return std::nullopt;
  const std::size_t left = request.size() - dpb_at - 4;
  const std::size_t length = *dpb_length < 0 || static_cast<std::size_t>(*dpb_length) > left
                                 ? left
                                 : static_cast<std::size_t>(*dpb_length);
  return request.subspan(dpb_at + 4, length);
}

}  // namespace dbtap::fuzz
