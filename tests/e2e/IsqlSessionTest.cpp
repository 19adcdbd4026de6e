// isql-fb (libfbclient, Firebird 3's own client) through dbtap.
#include <iostream>

#include "E2eTest.h"
#include "TraceWindow.h"

namespace dbtap::e2e {
namespace {

class IsqlSession : public TE2eTest {};

TEST_F(IsqlSession, ThroughDbtapGivesTheSameResultsAndShowsTheSession) {
  const std::string path = FreshDatabasePath("isql");
  const TRun direct = RunIsqlSession(ConnectionString(kServerPort, path), 60s);
  ASSERT_TRUE(direct.finished);
  // The script holds one failing insert, so isql ends with 1 either way.
  ASSERT_NE(direct.output.find("Records affected: 2"), std::string::npos) << direct.output;

  TTraceWindow dbtap;
  ASSERT_TRUE(dbtap.Listening());
  FreshDatabasePath("isql");
  const TRun relayed = RunIsqlSession(ConnectionString(kDbtapPort, path), 60s);
  ASSERT_TRUE(relayed.finished) << relayed.output;
  EXPECT_EQ(relayed.exit_code, direct.exit_code);
  EXPECT_EQ(NormaliseIsqlOutput(relayed.output), NormaliseIsqlOutput(direct.output));

  const std::string trace = dbtap.Text();
  const std::vector<std::string> lines = SplitLines(trace);
  EXPECT_TRUE(HasLineBlock(lines, {"op_connect", "\tconnect for :op_attach",
                                   "\tCONNECT_VERSION : 3", "\tArchitecture: arch_linux",
                                   Literal("\tDataBase: " + path), "\tProtocol to try: \\d+"}))
      << trace;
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

}  // namespace
}  // namespace dbtap::e2e
