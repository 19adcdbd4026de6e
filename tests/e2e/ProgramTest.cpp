// The real dbtap executable, started as a user starts it and ended as the
// desktop ends it (SIGTERM) while a client is connected.
#include <memory>

#include "E2eTest.h"

namespace dbtap::e2e {
namespace {

class DbtapProgram : public TE2eTest {};

TEST_F(DbtapProgram, RelaysAClientSessionUnchangedAndClosesWithAClientConnected) {
#ifndef DBTAP_PROGRAM
  DBTAP_E2E_CANNOT_RUN("the dbtap executable is not part of this build");
#else
  const std::string path = FreshDatabasePath("program");
  const TRun direct = RunNodeSession(NodeArguments(kServerPort, path, "10", "sql"), 60s);
  ASSERT_EQ(direct.exitCode, 0) << direct.output << direct.errors;

  TClient dbtap(DBTAP_PROGRAM, {}, {{"QT_QPA_PLATFORM", "offscreen"}});
  ASSERT_TRUE(PumpUntil([] { return PortAccepts(kDbtapPort); }, 10s)) << dbtap.Errors();
  FreshDatabasePath("program");
  const TRun relayed = RunNodeSession(NodeArguments(kDbtapPort, path, "10", "sql"), 60s);
  EXPECT_EQ(relayed.exitCode, 0) << relayed.output << relayed.errors;
  EXPECT_EQ(relayed.output, direct.output);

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
