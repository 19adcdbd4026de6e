#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "trace/LogSink.h"

namespace dbtap {

// Once a client has asked for wire encryption with op_crypt (Firebird 3 and
// later do so right after the login unless the server's WireCrypt is
// Disabled), every later byte it sends on that connection is ciphertext.
// Decoding it as requests would show random operation names with invented
// fields, so the connection's trace handler remembers the op_crypt and shows
// each later send as one line that says so.

// The operation code a client asks for wire encryption with.
inline constexpr std::int32_t kOpCrypt = 96;

// The line of a send made on an encrypted wire, before its byte count.
inline constexpr std::string_view kEncryptedLine = "encrypted request";

// The detail line that follows the first encrypted send of a connection:
// what to change to see the requests (README, "Make the wire readable").
inline constexpr std::string_view kEncryptedHint =
    "\tthe wire is encrypted from op_crypt on: set WireCrypt = Disabled in the "
    "server's firebird.conf to see the requests (README: Make the wire readable)";

// True when the bytes of a send begin with an op_crypt request.
bool AsksForWireEncryption(const std::uint8_t* bytes, std::size_t length) noexcept;

// Writes the trace of one send on an encrypted wire: the line
// "encrypted request (N bytes)", followed by kEncryptedHint when `with_hint`.
// Reads none of the bytes; never throws.
void TraceEncryptedSend(std::size_t length, bool with_hint, TLogSink& log) noexcept;

}  // namespace dbtap
