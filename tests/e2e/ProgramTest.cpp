// The real dbtap executable, started as a user starts it.
#include <memory>

#include "E2eTest.h"

namespace dbtap::e2e {
namespace {

class DbtapProgram : public TE2eTest {};

TEST_F(DbtapProgram, RelaysAClientSessionUnchanged) {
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

  dbtap.Terminate();
  EXPECT_TRUE(dbtap.WaitFinished(5500ms));
#endif
}

}  // namespace
}  // namespace dbtap::e2e
