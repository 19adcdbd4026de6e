#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "relay/settings/RelaySettings.h"

namespace dbtap::e2e {

using std::chrono::milliseconds;

// The real server the end-to-end tests talk to, straight or through dbtap.
inline constexpr std::uint16_t kServerPort = kDesignMappedPort;
inline constexpr std::uint16_t kDbtapPort = kDesignDefaultPort;

// Why the end-to-end tests cannot run here, or empty when they can: a server
// must listen on 127.0.0.1:3050 and the test password must be known
// (scripts/stages/e2e.sh runs them beside a private server that has both).
std::string MissingPrerequisite();

// True where the tests must run rather than skip (DBTAP_E2E_REQUIRED=1, set
// by scripts/stages/e2e.sh).
bool E2eRequired();

// The SYSDBA password of the test server (DBTAP_FB_PASSWORD).
std::string TestPassword();

// The JSON arguments of tests/e2e/node/session.js.
std::string NodeArguments(std::uint16_t port, const std::string& database,
                          std::string_view protocol, std::string_view scenario);

// A database file path under the tests' folder, which the server may write.
// Any file left there by an earlier run is removed first.
std::string FreshDatabasePath(std::string_view name);

// "localhost/<port>:<path>", the connection string the Firebird client uses.
std::string ConnectionString(std::uint16_t port, const std::string& path);

// True when something accepts TCP connections on 127.0.0.1:port.
bool PortAccepts(std::uint16_t port);

// Runs the Qt event loop (so that the log shows the lines handed to it) until
// `done` is true or `limit` has passed. Returns done().
bool PumpUntil(const std::function<bool()>& done, milliseconds limit);

// A client program run as a child process, its output collected while the
// event loop keeps running. Killed when still running at destruction.
class TClient {
 public:
  TClient(const QString& program, const QStringList& arguments,
          const std::vector<std::pair<QString, QString>>& environment = {},
          const QString& working_directory = {});
  ~TClient();

  // Waits, bounded, for the program to end. False when it did not.
  bool WaitFinished(milliseconds limit);
  // Waits, bounded, until its standard output holds `text`.
  bool WaitOutput(std::string_view text, milliseconds limit);

  // Asks the program to end (SIGTERM).
  void Terminate();

  bool Finished() const;
  int ExitCode() const;
  std::string Output();  // standard output so far
  std::string Errors();  // standard error so far

 private:
  void Collect();
  std::unique_ptr<QProcess> process_;
  std::string output_;
  std::string errors_;
};

// Result of one client run: exit code and what it printed.
struct TRun {
  bool Finished = false;
  int ExitCode = -1;
  std::string Output;
  std::string Errors;
};

// Runs a program to its end (at most `limit`).
TRun RunProgram(const QString& program, const QStringList& arguments,
                const std::vector<std::pair<QString, QString>>& environment, milliseconds limit);

// Runs isql-fb on `script` from a folder of its own, so that messages naming
// the script file read the same for every run.
TRun RunIsqlScript(const std::string& script, milliseconds limit);

// Creates the database `path` on the server, straight. Empty when it worked,
// else isql's output.
std::string CreateDatabase(const std::string& path);
// Drops the database `path` on the server, straight, trying `attempts` times
// a little apart: a connection the server has not seen closed yet holds it.
// True when it was dropped.
bool DropDatabase(const std::string& path, int attempts);

// Runs isql-fb on the script tests/e2e/isql/session.sql with `database` put
// in for @DATABASE@, from a folder of its own so that messages naming the
// script file read the same for every run.
TRun RunIsqlSession(const std::string& database, milliseconds limit);

// Runs tests/e2e/node/session.js with the given JSON arguments.
TClient* StartNodeSession(const std::string& json_arguments);
TRun RunNodeSession(const std::string& json_arguments, milliseconds limit);

// The isql-fb output with what must differ between a direct run and a run
// through dbtap made equal: the port in the connection string, the
// database's creation time and the server's transaction counters.
std::string NormaliseIsqlOutput(std::string output);

// Splits a log text into its lines.
std::vector<std::string> SplitLines(const std::string& text);

// True when `patterns` match consecutive lines of `lines` somewhere, each
// pattern a whole-line ECMAScript regular expression.
bool HasLineBlock(const std::vector<std::string>& lines, const std::vector<std::string>& patterns);

// `text` with every regular-expression character escaped.
std::string Literal(std::string_view text);

// Number of lines equal to `line`.
std::size_t CountLines(const std::vector<std::string>& lines, std::string_view line);

}  // namespace dbtap::e2e
