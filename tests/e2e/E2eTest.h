#pragma once

#include <gtest/gtest.h>

#include "tests/e2e/E2eSupport.h"

namespace dbtap::e2e {

using namespace std::chrono_literals;

// Skips the test, or fails it where the end-to-end tests are required to run.
#define DBTAP_E2E_CANNOT_RUN(why)           \
  if (E2eRequired()) GTEST_FAIL() << (why); \
  GTEST_SKIP() << (why)

// Every end-to-end test needs the real server; without it the test is
// skipped (a plain ctest run sees these tests too), or fails in the
// end-to-end stage. dbtap's own port must be free: the window would
// otherwise report a bind error.
class TE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = MissingPrerequisite();
    if (!missing.empty()) {
      DBTAP_E2E_CANNOT_RUN(missing);
    }
    ASSERT_FALSE(PortAccepts(kDbtapPort)) << "port 3051 is taken: stop whatever listens there";
  }

  // The trace must never hold the password's characters.
  static void ExpectNoPassword(const std::string& trace) {
    EXPECT_EQ(trace.find(TestPassword()), std::string::npos) << trace;
  }
};

}  // namespace dbtap::e2e
