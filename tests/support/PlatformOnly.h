#pragma once

#include <gtest/gtest.h>

// A test that needs what this platform lacks, defined here as a skip with the
// reason, so that every run lists it by name instead of leaving it out. `kind`
// is TEST or TEST_F, as where the test itself is defined.
#define DBTAP_NOT_ON_THIS_PLATFORM(kind, suite, name, why) \
  kind(suite, name) {                                      \
    GTEST_SKIP() << why;                                   \
  }
