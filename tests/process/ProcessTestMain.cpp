/*
 * Makes one executable both relay host and test runner, choosing before GoogleTest parses the
 * arguments.
 */
#include <gtest/gtest.h>

#include "tests/support/process/RelayHost.h"

int main(int argc, char** argv) {
  if (const auto status = dbtap::process::RunAsRelayHost(argc, argv)) return *status;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
