// Several clients at once, and closing dbtap while they are connected.
#include <memory>

#include "tests/e2e/E2eTest.h"
#include "tests/e2e/TraceWindow.h"

namespace dbtap::e2e {
namespace {

class ClosingDbtap : public TE2eTest {
 protected:
  void TearDown() override {
    if (!path_.empty() && !dropped_) FreshDatabasePath("hold");  // removes the file
  }

  std::string path_;
  bool dropped_ = false;
};

TEST_F(ClosingDbtap, EndsEveryConnectionAndReturnsWithinTheShutdownBound) {
  path_ = FreshDatabasePath("hold");
  ASSERT_EQ(CreateDatabase(path_), "");

  TTraceWindow dbtap;
  ASSERT_TRUE(dbtap.Listening());
  // Four clients, both protocol families, all querying without pause. Each
  // is started once the one before it is connected: a client started while
  // the relay accepts another would inherit that connection's socket.
  std::vector<std::unique_ptr<TClient>> clients;
  for (std::string_view protocol : {"10", "default", "10", "default"}) {
    clients.emplace_back(StartNodeSession(NodeArguments(kDbtapPort, path_, protocol, "hold")));
    ASSERT_TRUE(clients.back()->WaitOutput("{\"step\":\"ready\",\"one\":1}", 30s))
        << clients.back()->Output() << clients.back()->Errors();
  }
  // Every client's connect and attach is in the log, while all of them go on
  // querying.
  EXPECT_TRUE(dbtap.WaitFor(
      [&](const std::vector<std::string>& lines) {
        return CountLines(lines, "op_connect") == clients.size() &&
               CountLines(lines, "op_attach") == clients.size();
      },
      5s));

  const milliseconds closing = dbtap.Close();
  EXPECT_LE(closing, 5500ms);
  EXPECT_FALSE(PortAccepts(kDbtapPort));
  for (auto& client : clients) {
    EXPECT_TRUE(client->WaitOutput("{\"step\":\"closed\"", 5s))
        << client->Output() << client->Errors();
    EXPECT_TRUE(client->WaitFinished(5s));
  }
  // Every server side was closed: the server sees no attachment left, so the
  // database can be dropped.
  dropped_ = DropDatabase(path_, 10);
  EXPECT_TRUE(dropped_) << "the database is still in use: a server-side connection is open";
}

}  // namespace
}  // namespace dbtap::e2e
