/*
 * Makes and verifies a repeatable byte stream in which each byte depends only on the seed and its
 * position. CheckStream has FillStream rebuild the expected bytes in pieces of up to 4096 and
 * compares them, so a receiver needs just the seed and the offset.
 */
#include "soak/SoakStream.h"

#include <algorithm>
#include <cstring>

namespace dbtap::soak {
namespace {

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

std::uint8_t ByteAt(std::uint64_t seed, std::uint64_t position) {
  // Low byte first: position 10 is byte 2 of the word for seed + 1, shifted down by 16 bits.
  return static_cast<std::uint8_t>(Mix(seed + position / 8) >> (8 * (position % 8)));
}

}  // namespace

void FillStream(std::uint64_t seed, std::uint64_t offset, std::uint8_t* out, std::size_t length) {
  std::size_t i = 0;
  // Single bytes up to a multiple of 8, since the next loop writes whole words: offset 13 takes
  // three.
  while (i < length && (offset + i) % 8 != 0) {
    out[i] = ByteAt(seed, offset + i);
    ++i;
  }
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word = Mix(seed + (offset + i) / 8);
    for (int k = 0; k < 8; ++k, word >>= 8) out[i + k] = static_cast<std::uint8_t>(word);
  }
  for (; i < length; ++i) out[i] = ByteAt(seed, offset + i);
}

std::size_t CheckStream(std::uint64_t seed, std::uint64_t offset, const std::uint8_t* in,
                        std::size_t length) {
  std::uint8_t expected[4096];
  for (std::size_t done = 0; done < length;) {
    const std::size_t n = std::min(sizeof expected, length - done);
    FillStream(seed, offset + done, expected, n);
    if (std::memcmp(expected, in + done, n) != 0) {
      // memcmp tells only that the piece differs; this scan finds where.
      for (std::size_t k = 0; k < n; ++k) {
        if (expected[k] != in[done + k]) return done + k;
      }
    }
    done += n;
  }
  return length;
}

}  // namespace dbtap::soak
