// Writes the seed corpus of the fuzz targets, FOLDER/<target>/<seed>, each
// target's folder anew. Run it again after changing a seed; the files in
// fuzz/corpus are committed, and tests/fuzz checks they are these seeds.
//   fuzz_seeds FOLDER              (usually: fuzz_seeds fuzz/corpus)
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/seeds/FuzzSeeds.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  for (const auto& target : dbtap::fuzz::FuzzSeeds()) {
    const std::filesystem::path folder = root / target.Target;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& seed : target.Seeds) {
      std::ofstream file(folder / seed.Name, std::ios::binary);
      file.write(reinterpret_cast<const char*>(seed.Bytes.data()),
                 static_cast<std::streamsize>(seed.Bytes.size()));
      if (!file) {
        std::fprintf(stderr, "could not write %s\n", (folder / seed.Name).c_str());
        return 1;
      }
    }
  }
  return 0;
}
