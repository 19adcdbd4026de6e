// The committed fuzz corpus and target list agree with the seeds the fuzz_seeds
// tool writes: a seed changed without running it, a target added to the list
// without seeds, or a corpus folder left behind fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/seeds/FuzzSeeds.h"

namespace dbtap::fuzz {
namespace {

const std::filesystem::path kFuzzDir = DBTAP_FUZZ_DIR;

test::TBytes FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A line of fuzz/targets.txt: the target, its seconds in the fuzz stage and
// its share of a campaign in percent.
struct TListedTarget {
  std::string Name;
  int StageSeconds = 0;
  int CampaignShare = 0;
};

std::vector<TListedTarget> ListedTargets() {
  std::ifstream list(kFuzzDir / "targets.txt");
  std::vector<TListedTarget> targets;
  for (std::string line; std::getline(list, line);) {
    std::istringstream fields(line);
    TListedTarget target;
    if (!(fields >> target.Name) || target.Name.starts_with('#')) continue;
    fields >> target.StageSeconds >> target.CampaignShare;
    targets.push_back(target);
  }
  return targets;
}

std::set<std::string> SeededTargets() {
  std::set<std::string> names;
  for (const auto& target : FuzzSeeds()) names.insert(target.Target);
  return names;
}

TEST(FuzzCorpus, HoldsEverySeedByteForByte) {
  for (const auto& target : FuzzSeeds()) {
    for (const auto& seed : target.Seeds) {
      const auto path = kFuzzDir / "corpus" / target.Target / seed.Name;
      ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path << ": run fuzz_seeds fuzz/corpus";
      EXPECT_EQ(FileBytes(path), seed.Bytes) << path << ": run fuzz_seeds fuzz/corpus";
    }
  }
}

TEST(FuzzCorpus, HasAFolderForExactlyTheSeededTargets) {
  std::set<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(kFuzzDir / "corpus"))
    folders.insert(entry.path().filename().string());
  EXPECT_EQ(folders, SeededTargets());
}

TEST(FuzzTargets, ListEverySeededTargetWithItsTime) {
  const std::vector<TListedTarget> targets = ListedTargets();
  std::set<std::string> names;
  int shares = 0;
  for (const TListedTarget& target : targets) {
    names.insert(target.Name);
    EXPECT_TRUE(std::filesystem::is_regular_file(kFuzzDir / (target.Name + ".cpp"))) << target.Name;
    EXPECT_GT(target.StageSeconds, 0) << target.Name;
    EXPECT_GT(target.CampaignShare, 0) << target.Name;
    shares += target.CampaignShare;
  }
  EXPECT_EQ(names.size(), targets.size()) << "a target is listed twice";
  EXPECT_EQ(names, SeededTargets());
  EXPECT_EQ(shares, 100) << "the campaign's shares must add up to its time";
}

}  // namespace
}  // namespace dbtap::fuzz
