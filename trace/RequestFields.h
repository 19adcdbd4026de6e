#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "blocks/ByteBlock.h"

namespace dbtap {

// How one field of a request is encoded.
enum class TFieldEncoding { kInt32, kXdrString };

// One field of a traced request, in the order the fields follow the
// operation code, and how its detail line is made: the label, then the value
// as the renderer writes it. A field without a label is read (the cursor
// passes over it) but shown on no line.
struct TRequestField {
  TFieldEncoding Encoding;
  std::string_view Label;
  void (*RenderInt)(std::string& out, std::int32_t value);
  void (*RenderBlock)(std::string& out, TByteBlock data);
};

// The fields shown for `operation`, or none for an operation whose trace is
// its operation line alone.
std::span<const TRequestField> FindRequestFields(std::int32_t operation) noexcept;

}  // namespace dbtap
