#pragma once

#include <string>
#include <vector>

#include "tests/support/RequestBytes.h"

namespace dbtap::fuzz {

// One seed input: its file name in the target's corpus folder and its bytes.
struct TSeed {
  std::string Name;
  test::TBytes Bytes;
};

// The seeds of one fuzz target (fuzz/corpus/<Target>).
struct TTargetSeeds {
  std::string Target;
  std::vector<TSeed> Seeds;
};

// The seed corpus of every fuzz target: realistic requests and blocks as
// clients send them, plus a few cut-off ones.
std::vector<TTargetSeeds> FuzzSeeds();

}  // namespace dbtap::fuzz
