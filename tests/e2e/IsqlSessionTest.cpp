// isql-fb (libfbclient, Firebird 3's own client) through dbtap.
#include <cstdlib>
#include <iostream>
#include <regex>

#include "tests/e2e/E2eTest.h"
#include "tests/e2e/TraceWindow.h"
#include "trace/EncryptedWire.h"

namespace dbtap::e2e {
namespace {

class IsqlSession : public TE2eTest {
 protected:
  // Runs the isql session on the fresh database `path` (made by
  // FreshDatabasePath(name)) straight to the server, then again through
  // `dbtap`: both runs must end alike.
  static void RunStraightThenThrough(TTraceWindow& dbtap, std::string_view name,
                                     const std::string& path) {
    const TRun direct = RunIsqlSession(ConnectionString(kServerPort, path), 60s);
    ASSERT_TRUE(direct.Finished);
    // The script holds one failing insert, so isql ends with 1 either way.
    ASSERT_NE(direct.Output.find("Records affected: 2"), std::string::npos) << direct.Output;

    ASSERT_TRUE(dbtap.Listening());
    FreshDatabasePath(name);
    const TRun relayed = RunIsqlSession(ConnectionString(kDbtapPort, path), 60s);
    ASSERT_TRUE(relayed.Finished) << relayed.Output;
    EXPECT_EQ(relayed.ExitCode, direct.ExitCode);
    EXPECT_EQ(NormaliseIsqlOutput(relayed.Output), NormaliseIsqlOutput(direct.Output));
  }

  // The lines of the handshake's op_connect for the database `path`.
  static std::vector<std::string> ConnectLines(const std::string& path) {
    return {"op_connect",
            "\tconnect for :op_attach",
            "\tCONNECT_VERSION : 3",
            "\tArchitecture: arch_linux",
            Literal("\tDataBase: " + path),
            "\tProtocol to try: \\d+"};
  }
};

TEST_F(IsqlSession, ThroughDbtapGivesTheSameResultsAndShowsTheSession) {
  const std::string path = FreshDatabasePath("isql");
  TTraceWindow dbtap;
  ASSERT_NO_FATAL_FAILURE(RunStraightThenThrough(dbtap, "isql", path));

  const std::string trace = dbtap.Text();
  const std::vector<std::string> lines = SplitLines(trace);
  EXPECT_TRUE(HasLineBlock(lines, ConnectLines(path))) << trace;
  EXPECT_EQ(CountLines(lines, "op_create"), 1u) << trace;
  // The script's CONNECT opens the new database again. Its parameter block
  // holds no password: isql logs in with Srp before it attaches (the masking
  // of a password sent in the block is NodeSessionTest's, protocol 10).
  EXPECT_TRUE(HasLineBlock(lines, {"op_attach", Literal("\tDataBase: " + path),
                                   Literal("\tDPB: user_name=SYSDBA;dummy_packet_interval=0;")}))
      << trace;
  EXPECT_TRUE(HasLineBlock(lines, {"op_transaction", "\tDBHandle: \\d+",
                                   "\tItems: isc_tpb_version\\d;.*isc_tpb_wait;.*"}))
      << trace;
  EXPECT_TRUE(HasLineBlock(lines, {"op_commit", "\tTRHandle: \\d+"})) << trace;
  EXPECT_EQ(CountLines(lines, "op_drop_database"), 1u) << trace;
  ExpectNoPassword(trace);

  // A figure about the client's packing of requests, printed, not asserted.
  std::size_t shown = 0;
  for (const std::string& line : lines) shown += line.rfind("\tSQL: ", 0) == 0;
  std::cout << "[ measured ] SQL text shown for " << shown << " statements of the isql script\n";
}

// Against a server that requires wire encryption (scripts/stages/e2e.sh runs
// this test alone beside one with WireCrypt = Required): the session works
// through dbtap, and each connection shows its handshake, op_crypt, then only
// encrypted requests, the first of them with the hint.
TEST_F(IsqlSession, OnAnEncryptedWireShowsTheHandshakeThenEncryptedRequests) {
  const char* wire_crypt = std::getenv("DBTAP_FB_WIRECRYPT");
  if (wire_crypt == nullptr || std::string_view(wire_crypt) != "Required") {
    DBTAP_E2E_CANNOT_RUN("the server must run with WireCrypt = Required (DBTAP_FB_WIRECRYPT)");
  }
  const std::string path = FreshDatabasePath("isql-encrypted");
  TTraceWindow dbtap;
  ASSERT_NO_FATAL_FAILURE(RunStraightThenThrough(dbtap, "isql-encrypted", path));

  const std::string trace = dbtap.Text();
  const std::vector<std::string> lines = SplitLines(trace);
  const std::string encrypted = Literal(kEncryptedLine) + " \\(\\d+ bytes\\)";
  const std::string hint(kEncryptedHint);
  EXPECT_TRUE(HasLineBlock(lines, ConnectLines(path))) << trace;
  EXPECT_TRUE(HasLineBlock(lines, {"op_crypt", encrypted, Literal(hint), encrypted})) << trace;
  // Every connection (the script's CREATE and CONNECT, and the drop) asks
  // for encryption once and gets the hint once.
  const std::size_t crypts = CountLines(lines, "op_crypt");
  EXPECT_GE(crypts, 2u) << trace;
  EXPECT_EQ(CountLines(lines, hint), crypts) << trace;
  // Nothing after the handshake is decoded: no request of the session shows
  // by name, and no ciphertext as an unknown or invented operation.
  const std::regex shown_after_login(
      "op_(create|attach|transaction|commit|prepare_statement|"
      "drop_database|.*execute.*)|unknown operation.*");
  for (const std::string& line : lines)
    EXPECT_FALSE(std::regex_match(line, shown_after_login)) << line << "\n" << trace;
  ExpectNoPassword(trace);
}

}  // namespace
}  // namespace dbtap::e2e
