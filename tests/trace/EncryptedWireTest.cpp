// A send on an encrypted wire is shown by its size, with the hint once; only a
// send that begins with op_crypt asks for the encryption.

#include <gtest/gtest.h>

#include "tests/trace/TraceTestSupport.h"
#include "trace/EncryptedWire.h"

namespace dbtap::test {
namespace {

inline constexpr std::int32_t kOpCryptKeyCallback = 97;

TBytes CryptRequest() {
  return Request().Int(kOpCrypt).String("Arc4").String("Symmetric");
}

TEST(EncryptedWire, OnlyASendThatBeginsWithOpCryptAsksForEncryption) {
  struct TCase {
    const char* Name;
    TBytes Bytes;
    bool Asks;
  };
  const TBytes crypt = CryptRequest();
  TBytes crypt_after_attach = Request().Int(kOpAttach).Int(0).String("/db.fdb").String("");
  crypt_after_attach.insert(crypt_after_attach.end(), crypt.begin(), crypt.end());
  const TCase cases[] = {
      {"op_crypt with its fields", crypt, true},
      {"op_crypt alone", Request().Int(kOpCrypt), true},
      {"op_crypt cut to 3 bytes", TRequest().Int(kOpCrypt).CutTo(3), false},
      {"nothing", {}, false},
      {"op_crypt_key_callback", Request().Int(kOpCryptKeyCallback), false},
      {"op_crypt byte-swapped", Request().Int(0x60000000), false},
      {"op_crypt after another request", crypt_after_attach, false},
  };
  for (const TCase& test : cases) {
    const TBytes exact = test.Bytes;
    EXPECT_EQ(AsksForWireEncryption(exact.data(), exact.size()), test.Asks) << test.Name;
  }
  EXPECT_FALSE(AsksForWireEncryption(nullptr, 4));
}

TEST(EncryptedWire, ASendIsOneLineWithItsSizeAndTheFirstHasTheHint) {
  TRecordingSink sink;
  TraceEncryptedSend(1234, /*with_hint=*/true, sink);
  TraceEncryptedSend(0, /*with_hint=*/false, sink);
  const TLines expected = {"encrypted request (1234 bytes)", std::string(kEncryptedHint),
                           "encrypted request (0 bytes)"};
  EXPECT_EQ(sink.Lines(), expected);
  EXPECT_EQ(kEncryptedHint.front(), '\t');
  EXPECT_NE(kEncryptedHint.find("WireCrypt"), std::string_view::npos);
  EXPECT_NE(kEncryptedHint.find("Make the wire readable"), std::string_view::npos);
}

// op_crypt itself is plain and traced as a request: its name, no fields.
TEST(EncryptedWire, OpCryptItselfIsTracedByName) {
  EXPECT_EQ(Trace(CryptRequest()), TLines{"op_crypt"});
}

}  // namespace
}  // namespace dbtap::test
