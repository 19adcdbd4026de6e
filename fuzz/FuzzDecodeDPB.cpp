// Feeds arbitrary parameter blocks to DecodeDPB. Beyond "no crash": the text
// is shown text, and no byte of a secret value reaches it: changing every
// byte of every secret value leaves the text exactly as it was.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "blocks/DecodeDPB.h"
#include "fuzz/SecretDpb.h"
#include "fuzz/ShownText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const dbtap::TByteBlock block(data, size);
  const std::string text = dbtap::DecodeDPB(block);
  dbtap::fuzz::RequireShownText(text);
  std::vector<std::uint8_t> changed(data, data + size);
  dbtap::fuzz::ChangeSecretValues(changed, [](std::uint8_t& byte) { byte ^= 0xA5; });
  dbtap::fuzz::Require(dbtap::DecodeDPB(changed) == text, "a secret value shows in the text");
  return 0;
}
