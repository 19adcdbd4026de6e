#pragma once

#include <gtest/gtest.h>

#include "E2eSupport.h"

namespace dbtap::e2e {

using namespace std::chrono_literals;

// Every end-to-end test needs the real server; without it the test is
// skipped (the unit stage's ctest sees these tests too). dbtap's own port
// must be free: the window would otherwise report a bind error.
class TE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = MissingPrerequisite();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_FALSE(PortAccepts(kDbtapPort)) << "port 3051 is taken: stop whatever listens there";
  }

  // The trace must never hold the password's characters.
  static void ExpectNoPassword(const std::string& trace) {
    EXPECT_EQ(trace.find(TestPassword()), std::string::npos) << trace;
  }
};

}  // namespace dbtap::e2e
