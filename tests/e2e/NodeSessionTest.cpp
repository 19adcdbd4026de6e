// node-firebird (a pure JavaScript client) through dbtap, with the oldest
// protocol it speaks and with the newest the server accepts.
#include <iostream>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/e2e/E2eTest.h"
#include "tests/e2e/TraceWindow.h"

namespace dbtap::e2e {
namespace {

// What the session reports on its last output line: how many statements it
// prepared, and their distinct SQL texts.
struct TSessionStatements {
  int Prepared = 0;
  std::vector<std::string> Sql;
};

TSessionStatements SessionStatements(const std::string& output) {
  TSessionStatements statements;
  for (const std::string& line : SplitLines(output)) {
    const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    if (record["step"].toString() != "statements") continue;
    statements.Prepared = record["prepared"].toInt();
    for (const QJsonValue& sql : record["sql"].toArray()) {
      statements.Sql.push_back(sql.toString().toStdString());
    }
  }
  return statements;
}

// How many statements showed their SQL text in the trace: a figure about the
// client's packing of requests, printed, not asserted.
void PrintSqlShown(const std::vector<std::string>& lines, const std::string& output) {
  std::size_t shown = 0;
  for (const std::string& line : lines) shown += line.rfind("\tSQL: ", 0) == 0;
  std::cout << "[ measured ] SQL text shown for " << shown << " of "
            << SessionStatements(output).Prepared << " prepared statements\n";
}

// The lines a prepare request with this SQL text shows: a CR LF inside the
// text starts a new line of the log, without TAB or label.
std::vector<std::string> PrepareLines(const std::string& sql) {
  std::vector<std::string> lines = {"op_prepare_statement", "\tTRHandle: \\d+", "\tSTHandle: \\d+",
                                    "\tDialect :3"};
  std::string prefix = "\tSQL: ";
  for (std::size_t start = 0;;) {
    const std::size_t end = sql.find("\r\n", start);
    lines.push_back(Literal(prefix + sql.substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 2;
    prefix.clear();
  }
  return lines;
}

class NodeSession : public TE2eTest {
 protected:
  // Runs the session straight to the server, then through dbtap; both must
  // print the same. Returns the trace and the relayed run's output.
  std::pair<std::string, std::string> RunBothWays(std::string_view protocol,
                                                  const std::string& path) {
    FreshDatabasePath(name_);
    const TRun direct = RunNodeSession(NodeArguments(kServerPort, path, protocol, "sql"), 60s);
    EXPECT_EQ(direct.ExitCode, 0) << direct.Output << direct.Errors;

    TTraceWindow dbtap;
    EXPECT_TRUE(dbtap.Listening());
    FreshDatabasePath(name_);
    const TRun relayed = RunNodeSession(NodeArguments(kDbtapPort, path, protocol, "sql"), 60s);
    EXPECT_EQ(relayed.ExitCode, 0) << relayed.Output << relayed.Errors;
    EXPECT_EQ(relayed.Output, direct.Output);
    EXPECT_NE(relayed.Output.find("{\"step\":\"drop\",\"ok\":true}"), std::string::npos);
    return {dbtap.Text(), relayed.Output};
  }

  std::string name_ = "node";
};

TEST_F(NodeSession, Protocol10ShowsTheAttachAndEveryStatementsSql) {
  const std::string path = FreshDatabasePath(name_);
  const auto [trace, output] = RunBothWays("10", path);
  const std::vector<std::string> lines = SplitLines(trace);

  EXPECT_TRUE(HasLineBlock(lines, {"op_connect", "\tconnect for :op_attach",
                                   "\tCONNECT_VERSION : 3", "\tArchitecture: arch_generic",
                                   Literal("\tDataBase: " + path), "\tProtocol to try: 1"}))
      << trace;
  // Protocol 10 carries the password in the attach's DPB: it is masked.
  EXPECT_TRUE(
      HasLineBlock(lines, {"op_attach", Literal("\tDataBase: " + path),
                           Literal("\tDPB: lc_ctype=UTF8;user_name=SYSDBA;password=********;")}))
      << trace;
  ExpectNoPassword(trace);

  PrintSqlShown(lines, output);
  const std::vector<std::string> statements = SessionStatements(output).Sql;
  ASSERT_EQ(statements.size(), 5u) << output;
  for (const std::string& sql : statements) {
    EXPECT_TRUE(HasLineBlock(lines, PrepareLines(sql))) << sql << "\n---\n" << trace;
  }
  EXPECT_TRUE(HasLineBlock(lines, {"op_transaction", "\tDBHandle: \\d+",
                                   "\tItems: isc_tpb_version3;isc_tpb_read_committed;.*"}))
      << trace;
  EXPECT_TRUE(HasLineBlock(lines, {"op_commit", "\tTRHandle: \\d+"})) << trace;
  EXPECT_TRUE(HasLineBlock(lines, {"op_rollback", "\tTRHandle: \\d+"})) << trace;
  EXPECT_TRUE(HasLineBlock(lines, {"op_free_statement", "\tSTHandle: \\d+", "\tOption: DSQL_drop"}))
      << trace;
  EXPECT_EQ(CountLines(lines, "op_drop_database"), 1u) << trace;
}

TEST_F(NodeSession, DefaultProtocolsWorkThroughDbtap) {
  name_ = "node-default";
  const std::string path = FreshDatabasePath(name_);
  const auto [trace, output] = RunBothWays("default", path);
  const std::vector<std::string> lines = SplitLines(trace);

  EXPECT_TRUE(HasLineBlock(lines, {"op_connect", "\tconnect for :op_attach",
                                   "\tCONNECT_VERSION : 3", "\tArchitecture: arch_generic",
                                   Literal("\tDataBase: " + path), "\tProtocol to try: \\d+"}))
      << trace;
  // Protocol 13 and later authenticate before the attach: no password in it.
  EXPECT_TRUE(HasLineBlock(
      lines, {"op_attach", Literal("\tDataBase: " + path), Literal("\tDPB: lc_ctype=UTF8;")}))
      << trace;
  ExpectNoPassword(trace);
  EXPECT_EQ(CountLines(lines, "op_drop_database"), 1u) << trace;
  PrintSqlShown(lines, output);
}

}  // namespace
}  // namespace dbtap::e2e
