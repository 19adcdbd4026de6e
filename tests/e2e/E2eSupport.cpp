/*
 * Starts the client programs of the end-to-end tests as child processes, waits for them and
 * prepares what they print for comparison. The waits go through PumpUntil, which keeps the Qt
 * event loop turning, because dbtap's window lives in this same process and must go on working
 * meanwhile. A TClient gathers the output of one child, RunToEnd turns it into a TRun, and the
 * isql and node helpers build on both. FreshDatabasePath has to come before a database is created,
 * since it makes the folder.
 */
#include "tests/e2e/E2eSupport.h"

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include "tests/support/LoopbackSockets.h"

namespace dbtap::e2e {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Where the test databases live: a sticky, world-writable folder, so that the
// server (running as its own user) can create and drop files in it.
const fs::path kDatabaseFolder = "/tmp/dbtap-e2e";

// A file that cannot be opened reads as empty text.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again: "a" to "aa" turns "aba" into "aabaa". `from` must not be empty, as an empty text
// is found everywhere.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Waits first, so that the exit code and output are final when the program ended in time. After a
// timeout Finished is false, ExitCode is -1 and the texts hold what was printed so far.
TRun RunToEnd(TClient& client, milliseconds limit) {
  TRun run;
  run.Finished = client.WaitFinished(limit);
  run.ExitCode = client.ExitCode();
  run.Output = client.Output();
  run.Errors = client.Errors();
  return run;
}

}  // namespace

bool E2eRequired() {
  const char* required = std::getenv("DBTAP_E2E_REQUIRED");
  return required && std::string_view(required) == "1";
}

// An unset variable reads as empty, which MissingPrerequisite reports as a missing password.
std::string TestPassword() {
  const char* password = std::getenv("DBTAP_FB_PASSWORD");
  return password ? password : "";
}

std::string MissingPrerequisite() {
  if (!PortAccepts(kServerPort)) {
    return "no database server listens on 127.0.0.1:3050 (scripts/stages/e2e.sh runs one)";
  }
  if (TestPassword().empty()) {
    return "DBTAP_FB_PASSWORD is not set (scripts/stages/e2e.sh sets it)";
  }
  if (!fs::exists(fs::path(DBTAP_E2E_SOURCE_DIR) / "node/node_modules/node-firebird")) {
    return "node-firebird is not installed in tests/e2e/node (scripts/stages/e2e.sh installs it)";
  }
  return {};
}

// The values go in unescaped, so they must not hold quotes or backslashes. The password is not
// among them; StartNodeSession passes it in the environment.
std::string NodeArguments(std::uint16_t port, const std::string& database,
                          std::string_view protocol, std::string_view scenario) {
  return "{\"port\":" + std::to_string(port) + ",\"database\":\"" + database +
         "\",\"protocol\":\"" + std::string(protocol) + "\",\"scenario\":\"" +
         std::string(scenario) + "\"}";
}

std::string FreshDatabasePath(std::string_view name) {
  fs::create_directories(kDatabaseFolder);
  // Set explicitly because the mode of a newly created folder is cut down by the umask.
  fs::permissions(kDatabaseFolder, fs::perms::all | fs::perms::sticky_bit);
  const fs::path path = kDatabaseFolder / (std::string(name) + ".fdb");
  // Removing a file that does not exist is no error, so the first run passes here too.
  fs::remove(path);
  return path.string();
}

std::string ConnectionString(std::uint16_t port, const std::string& path) {
  return "localhost/" + std::to_string(port) + ":" + path;
}

bool PortAccepts(std::uint16_t port) {
  return test::ConnectTo(port).Valid();
}

// The condition is tested before any waiting, so one that already holds returns at once, even with
// a limit of zero.
bool PumpUntil(const std::function<bool()>& done, milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // Asks once more at the deadline, since the condition may have come true after the loop's
    // test.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    // Each round serves events for about 10 ms. Sleeping instead would stall the window and the
    // reading of the children's output.
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

namespace {

// dbtap's window runs inside this test process, so its sockets (the listener
// and every relayed connection) would be inherited by the client programs the
// tests start: a client holding the listener keeps port 3051 open after dbtap
// has closed it. Started from here, clients get none of them, as when dbtap
// runs as a program of its own.
void KeepSocketsFromChildren() {
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = fs::read_symlink(entry.path(), error).string();
    // A descriptor may be gone by the time its link is read, such as the one used for this
    // listing, so an error only skips the entry. Links of sockets start with "socket:".
    if (error || target.rfind("socket:", 0) != 0) continue;
    const int fd = std::stoi(entry.path().filename().string());
    // Reads the flags first so that the others are kept. The mark takes effect when a child
    // executes its program; this process goes on using the socket.
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace

TClient::TClient(const QString& program, const QStringList& arguments,
                 const std::vector<std::pair<QString, QString>>& environment,
                 const QString& working_directory)
    : process_(std::make_unique<QProcess>()) {
  // Starts from the inherited environment because the one set here replaces it whole, and the
  // child still needs variables such as PATH. A given name overrides an inherited one.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : environment) env.insert(name, value);
  process_->setProcessEnvironment(env);
  // Has to run just before the start: sockets opened after this call are not marked.
  KeepSocketsFromChildren();
  if (!working_directory.isEmpty()) process_->setWorkingDirectory(working_directory);
  process_->start(program, arguments);
  // A program that reads standard input sees its end instead of waiting for text.
  process_->closeWriteChannel();
}

TClient::~TClient() {
  if (process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(2000);
  }
}

// Reading empties the process's buffers, so each piece is added to what came before; the output
// and error texts therefore grow from the start of the run.
void TClient::Collect() {
  output_ += process_->readAllStandardOutput().toStdString();
  errors_ += process_->readAllStandardError().toStdString();
}

// Also true for a program that could not be started, so a wait for its end does not use up the
// limit.
bool TClient::Finished() const {
  return process_->state() == QProcess::NotRunning;
}

bool TClient::WaitFinished(milliseconds limit) {
  const bool finished = PumpUntil([&] { return Finished(); }, limit);
  // Collects after a timeout too, and picks up what the program wrote just before it ended.
  Collect();
  return finished;
}

bool TClient::WaitOutput(std::string_view text, milliseconds limit) {
  return PumpUntil(
      [&] {
        // Searches everything gathered so far, so a text that arrives in two pieces is still
        // found. The program's end does not cut this wait short.
        Collect();
        return output_.find(text) != std::string::npos;
      },
      limit);
}

void TClient::Terminate() {
  process_->terminate();
}

int TClient::ExitCode() const {
  // A program that is still running or was ended by a signal has no exit code of its own, so it
  // gives -1.
  if (!Finished() || process_->exitStatus() != QProcess::NormalExit) return -1;
  return process_->exitCode();
}

std::string TClient::Output() {
  Collect();
  return output_;
}

std::string TClient::Errors() {
  Collect();
  return errors_;
}

TRun RunIsqlSession(const std::string& database, milliseconds limit) {
  std::string script = ReadFile(fs::path(DBTAP_E2E_SOURCE_DIR) / "isql/session.sql");
  ReplaceAll(script, "@DATABASE@", database);
  return RunIsqlScript(script, limit);
}

TRun RunIsqlScript(const std::string& script, milliseconds limit) {
  // Declared before the client, so the folder is deleted only after the client is destroyed and no
  // longer works in it.
  QTemporaryDir folder;
  // The unnamed stream is closed at the end of this statement, so the script is completely written
  // before isql starts.
  std::ofstream(fs::path(folder.path().toStdString()) / "session.sql") << script;
  TClient isql("isql-fb", {"-q", "-e", "-m", "-i", "session.sql"},
               {{"ISC_USER", "SYSDBA"}, {"ISC_PASSWORD", QString::fromStdString(TestPassword())}},
               folder.path());
  return RunToEnd(isql, limit);
}

TRun RunProgram(const QString& program, const QStringList& arguments,
                const std::vector<std::pair<QString, QString>>& environment, milliseconds limit) {
  TClient client(program, arguments, environment);
  return RunToEnd(client, limit);
}

std::string CreateDatabase(const std::string& path) {
  const TRun create = RunIsqlScript(
      "CREATE DATABASE '" + ConnectionString(kServerPort, path) + "';\nCOMMIT;\n", 30s);
  return create.ExitCode == 0 ? std::string() : create.Output + create.Errors;
}

bool DropDatabase(const std::string& path, int attempts) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const TRun drop = RunIsqlScript(
        "CONNECT '" + ConnectionString(kServerPort, path) + "';\nDROP DATABASE;\n", 20s);
    if (drop.ExitCode == 0) return true;
    // A condition that is never true makes this a plain pause of 300 ms during which events are
    // still served.
    PumpUntil([] { return false; }, 300ms);
  }
  return false;
}

TClient* StartNodeSession(const std::string& json_arguments) {
  const QString script =
      QString::fromStdString((fs::path(DBTAP_E2E_SOURCE_DIR) / "node/session.js").string());
  // The caller owns the returned client and must delete it. No shell is involved, so the JSON
  // arrives as one argument with its quotes intact.
  return new TClient("node", {script, QString::fromStdString(json_arguments)},
                     {{"DBTAP_FB_PASSWORD", QString::fromStdString(TestPassword())}});
}

TRun RunNodeSession(const std::string& json_arguments, milliseconds limit) {
  // Deleting the client on return also kills a session that outlasted the limit.
  std::unique_ptr<TClient> node(StartNodeSession(json_arguments));
  return RunToEnd(*node, limit);
}

std::string NormaliseIsqlOutput(std::string output) {
  // Output of a direct run already names the server's port and stays as it is; that of a relayed
  // run is brought in line with it.
  ReplaceAll(output, "localhost/" + std::to_string(kDbtapPort) + ":",
             "localhost/" + std::to_string(kServerPort) + ":");
  static const std::regex kCreationDate("Creation date: [^\n]*");
  output = std::regex_replace(output, kCreationDate, "Creation date: (differs)");
  // SHOW DATABASE's transaction counters are the server's, and count what it
  // starts of its own too: on a busy machine the next transaction's number
  // once differed by one between two runs of the same script.
  static const std::regex kTransactionCounter("(Transaction - [a-z ]+ = )[0-9]+");
  // $1 puts the label back, so only the number is lost: "Transaction - oldest active = 12" ends in
  // "= (differs)".
  return std::regex_replace(output, kTransactionCounter, "$1(differs)");
}

// A line break at the very end adds no empty last line, and empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool HasLineBlock(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
  std::vector<std::regex> expressions;
  for (const std::string& pattern : patterns) expressions.emplace_back(pattern);
  if (expressions.size() > lines.size()) return false;
  // Tries each line that leaves room for the whole block: with 5 lines and 2 patterns, `first`
  // runs from 0 to 3. An empty pattern list matches at once.
  for (std::size_t first = 0; first + expressions.size() <= lines.size(); ++first) {
    std::size_t matched = 0;
    while (matched < expressions.size() &&
           std::regex_match(lines[first + matched], expressions[matched])) {
      ++matched;
    }
    if (matched == expressions.size()) return true;
  }
  return false;
}

// For use inside HasLineBlock's patterns: "/tmp/a.fdb" becomes "\/tmp\/a\.fdb", where the dot no
// longer matches any character.
std::string Literal(std::string_view text) {
  static const std::string kSpecial = R"(\^$.|?*+()[]{}/)";
  std::string escaped;
  for (char c : text) {
    if (kSpecial.find(c) != std::string::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::size_t CountLines(const std::vector<std::string>& lines, std::string_view line) {
  std::size_t count = 0;
  // The comparison adds 1 or 0. The whole line must be equal, so indented or longer lines do not
  // count.
  for (const std::string& each : lines) count += each == line;
  return count;
}

}  // namespace dbtap::e2e
