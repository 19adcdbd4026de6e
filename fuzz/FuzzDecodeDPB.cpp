// Feeds arbitrary parameter blocks to DecodeDPB. Beyond "no crash": the text
// is shown text, and no byte of a secret value reaches it: changing every
// byte of every secret value leaves the text exactly as it was.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DecodeDPB.h"
#include "DpbParameterTable.h"
#include "ShownText.h"

namespace {

// A copy of `block` with the value bytes of every secret parameter changed,
// walking the parameters the way the decoder does.
std::vector<std::uint8_t> WithSecretsChanged(dbtap::TByteBlock block) {
  std::vector<std::uint8_t> changed(block.begin(), block.end());
  std::size_t p = 1;
  while (p < changed.size()) {
    const std::uint8_t code = changed[p];
    if (code == 0 || code > dbtap::DpbParameterTable.size()) break;
    const std::int32_t kind = dbtap::DpbParameterTable[code - 1].kind;
    if (kind < 1 || kind > 3) break;
    if (++p >= changed.size()) break;
    const std::size_t length = changed[p++];
    if (dbtap::IsSecretDpbParameter(code)) {
      for (std::size_t i = p; i < p + length && i < changed.size(); ++i) changed[i] ^= 0xA5;
    }
    p += length;
  }
  return changed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const dbtap::TByteBlock block(data, size);
  const std::string text = dbtap::DecodeDPB(block);
  dbtap::fuzz::RequireShownText(text);
  const std::vector<std::uint8_t> changed = WithSecretsChanged(block);
  dbtap::fuzz::Require(dbtap::DecodeDPB(changed) == text, "a secret value shows in the text");
  return 0;
}
