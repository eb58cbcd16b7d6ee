#pragma once
// A seeded random-input loop for readers of untrusted text: each input is a corpus
// entry changed by a few random edits (bytes flipped, inserted or dropped, pieces of
// the target's dictionary inserted, ranges repeated, spliced with another entry), and
// the target's check runs on it under gtest. The loop stops at the first failure and
// names the seed, the round and the input, so a failure can be replayed.
//
// VELLUMRY_FUZZ_RUNS raises the number of inputs for a longer run; VELLUMRY_FUZZ_SEED
// picks another seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vellumry::test_support {

struct FuzzTarget {
  std::vector<std::string> corpus;
  // Fragments worth inserting: tokens of the format, troublesome escapes, numbers.
  std::vector<std::string> dictionary;
  std::size_t runs = 3000;
};

inline std::uint64_t fuzz_setting(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

class Mutator {
 public:
  Mutator(std::uint64_t seed, const FuzzTarget& target) : random_(seed), target_(target) {}

  std::string next() {
    std::string text = pick(target_.corpus);
    const int edits = 1 + static_cast<int>(below(4));
    for (int i = 0; i < edits; ++i) edit(text);
    return text;
  }

 private:
  std::size_t below(std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  const std::string& pick(const std::vector<std::string>& from) { return from[below(from.size())]; }
  std::size_t position(const std::string& text) { return below(text.size() + 1); }

  void edit(std::string& text) {
    switch (below(7)) {
      case 0:
        if (!text.empty()) {
          // The bit is drawn before the place, as seeds recorded so far expect.
          const int bit = 1 << below(8);
          char& byte = text[below(text.size())];
          byte = static_cast<char>(byte ^ bit);
        }
        break;
      case 1: text.insert(position(text), 1, static_cast<char>(below(256))); break;
      case 2: {
        const std::size_t at = position(text);
        text.erase(at, 1 + below(8));
        break;
      }
      case 3:
      case 4:
        if (!target_.dictionary.empty()) text.insert(position(text), pick(target_.dictionary));
        break;
      case 5: {
        // A range repeated many times: deep nesting, long runs of escapes.
        const std::size_t at = position(text);
        const std::string piece = text.substr(at, 1 + below(4));
        std::string repeated;
        for (std::size_t n = 1 + below(2000); n > 0; --n) repeated += piece;
        text.insert(at, repeated);
        break;
      }
      default: {
        const std::string& other = pick(target_.corpus);
        const std::size_t from = below(other.size() + 1);
        text.insert(position(text), other.substr(from, below(other.size() - from + 1)));
        break;
      }
    }
  }

  std::mt19937_64 random_;
  const FuzzTarget& target_;
};

// Runs `check(input)` on each generated input; `check` asserts with gtest macros.
template <typename Check>
void fuzz(const FuzzTarget& target, Check check) {
  const std::uint64_t seed = fuzz_setting("VELLUMRY_FUZZ_SEED", 1);
  const std::uint64_t runs = fuzz_setting("VELLUMRY_FUZZ_RUNS", target.runs);
  Mutator mutator(seed, target);
  for (std::uint64_t round = 0; round < runs; ++round) {
    const std::string input = mutator.next();
    check(std::string_view(input));
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "seed " << seed << ", round " << round << ", input of " << input.size()
                    << " bytes: " << ::testing::PrintToString(input.substr(0, 400));
      return;
    }
  }
}

}  // namespace vellumry::test_support
