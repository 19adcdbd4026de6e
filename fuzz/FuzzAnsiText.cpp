// Feeds arbitrary bytes to the Windows-1252 conversion: the text is shown
// text and holds exactly one character for every byte before the first zero.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "blocks/AnsiText.h"
#include "fuzz/ShownText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text;
  dbtap::AppendAnsiText(text, dbtap::TByteBlock(data, size));
  dbtap::fuzz::RequireShownText(text);
  const void* zero = size ? std::memchr(data, 0, size) : nullptr;
  const std::size_t shown =
      zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data) : size;
  std::size_t characters = 0;
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  dbtap::fuzz::Require(characters == shown, "not one character per byte");
  return 0;
}
