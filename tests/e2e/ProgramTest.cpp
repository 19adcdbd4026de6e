// The real dbtap executable, started as a user starts it on an X display,
// its log read as a user reads it, and ended as the desktop ends it (SIGTERM)
// while a client is connected.
#include <memory>

#include "tests/e2e/E2eTest.h"
#include "tests/e2e/ProgramWindow.h"

namespace dbtap::e2e {
namespace {

class DbtapProgram : public TE2eTest {};

TEST_F(DbtapProgram, RelaysAClientSessionUnchangedAndClosesWithAClientConnected) {
#ifndef DBTAP_PROGRAM
  DBTAP_E2E_CANNOT_RUN("the dbtap executable is not part of this build");
#else
  const std::string path = FreshDatabasePath("program");
  const TRun direct = RunNodeSession(NodeArguments(kServerPort, path, "10", "sql"), 60s);
  ASSERT_EQ(direct.ExitCode, 0) << direct.Output << direct.Errors;

  const TXServer x;
  ASSERT_TRUE(x.Running()) << "no X server (Xvfb) could be started";
  TClient dbtap(DBTAP_PROGRAM, {}, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.Display()}});
  ASSERT_TRUE(PumpUntil([] { return PortAccepts(kDbtapPort); }, 10s)) << dbtap.Errors();
  FreshDatabasePath("program");
  const TRun relayed = RunNodeSession(NodeArguments(kDbtapPort, path, "10", "sql"), 60s);
  EXPECT_EQ(relayed.ExitCode, 0) << relayed.Output << relayed.Errors;
  EXPECT_EQ(relayed.Output, direct.Output);

  // The log, copied out of the window: the session's attach with its
  // password masked, and its statements.
  const std::string trace = CopyLog(x.Display());
  const std::vector<std::string> lines = SplitLines(trace);
  EXPECT_TRUE(
      HasLineBlock(lines, {"op_attach", Literal("\tDataBase: " + path),
                           Literal("\tDPB: lc_ctype=UTF8;user_name=SYSDBA;password=********;")}))
      << trace;
  EXPECT_TRUE(HasLineBlock(
      lines, {"op_prepare_statement", "\tTRHandle: \\d+", "\tSTHandle: \\d+", "\tDialect :3",
              Literal("\tSQL: CREATE TABLE PEOPLE (ID INTEGER NOT NULL PRIMARY "
                      "KEY, NAME VARCHAR(40), SCORE NUMERIC(9,2))")}))
      << trace;
  EXPECT_EQ(CountLines(lines, "op_drop_database"), 1u) << trace;
  ExpectNoPassword(trace);

  // A client stays connected, querying, when the program is asked to end.
  const std::string held = FreshDatabasePath("program-held");
  ASSERT_EQ(CreateDatabase(held), "");
  std::unique_ptr<TClient> client(StartNodeSession(NodeArguments(kDbtapPort, held, "10", "hold")));
  ASSERT_TRUE(client->WaitOutput("{\"step\":\"ready\",\"one\":1}", 30s))
      << client->Output() << client->Errors();

  const auto asked = std::chrono::steady_clock::now();
  dbtap.Terminate();
  EXPECT_TRUE(dbtap.WaitFinished(5500ms));
  EXPECT_LE(std::chrono::steady_clock::now() - asked, 5500ms);
  EXPECT_EQ(dbtap.ExitCode(), 0) << dbtap.Errors();  // -1: killed by the signal
  // The client side was closed, and so was the server side: the server has
  // no attachment left, so the database can be dropped.
  EXPECT_TRUE(client->WaitOutput("{\"step\":\"closed\"", 5s)) << client->Output();
  EXPECT_TRUE(client->WaitFinished(5s));
  EXPECT_TRUE(DropDatabase(held, 10));
#endif
}

}  // namespace
}  // namespace dbtap::e2e
