/*
 * Compares the program's JSON writers byte for byte with nlohmann's dump, which serves as the
 * reference for escaping, number formatting and the replacement of invalid UTF-8. Most checks go
 * through expect_written_as_nlohmann(), which runs one value through every compact entry point.
 * The inputs are a table of awkward strings moved across block boundaries, a list of scalars, a
 * nested document and random bytes. A last test cuts the output off at each possible buffer size.
 */
#include "common/json_writer.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/json.hpp"

using namespace vellumry;

namespace {

// An indent of -1 asks for compact text, and false leaves non-ASCII characters unescaped. The
// replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
std::string reference(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Every way the program writes compact text, each checked against nlohmann's dump.
void expect_written_as_nlohmann(const Json& value) {
  const std::string expected = reference(value);
  EXPECT_EQ(compact_json(value), expected);
  // The length is worked out separately from the text, so a change to the escaping has to be
  // reflected in both.
  EXPECT_EQ(compact_json_length(value), expected.size());
  // The buffer has exactly the expected size, with no room for a terminating NUL.
  std::string buffer(expected.size(), '\0');
  EXPECT_EQ(write_compact_json_text(value, buffer.data(), buffer.size()), expected.size());
  EXPECT_EQ(buffer, expected);
  // The prefix shows that appending keeps what the string already holds.
  std::string appended = "prefix";
  append_compact_json(appended, value);
  EXPECT_EQ(appended, "prefix" + expected);
}

// Takes int because values such as 0xFF do not fit a signed char in a braced list. Appending byte
// by byte also keeps zeros, which would end a C string.
std::string bytes(std::initializer_list<int> list) {
  std::string text;
  for (int b : list) text += static_cast<char>(b);
  return text;
}

// No expected output is listed, since nlohmann decides how many replacement characters a broken
// sequence becomes. The entries cover the edges of valid UTF-8, such as F4 8F BF BF for U+10FFFF
// and F4 90 80 80 just past it, and sequences cut short by other bytes or by the end of the
// string.
const std::vector<std::pair<const char*, std::string>> kAwkwardStrings = {
    {"empty", ""},
    {"plain", "hello world"},
    {"every control",
     [] {
       std::string text;
       for (int c = 0; c < 0x20; ++c) text += static_cast<char>(c);
       return text;
     }()},
    {"quotes and backslashes", R"(say "hi" \ back\\slash \" \u0041 /)"},
    {"delete is raw", bytes({'a', 0x7f, 'b'})},
    {"two-byte", "caf\xC3\xA9"},
    {"three-byte", "\xE2\x82\xAC 20"},
    {"four-byte", "\xF0\x9F\x98\x80!"},
    {"largest code point", bytes({0xF4, 0x8F, 0xBF, 0xBF})},
    {"U+FFFD itself", "\xEF\xBF\xBD"},
    {"lone continuation", bytes({'a', 0x80, 'b'})},
    {"continuations in a row", bytes({0x80, 0xBF, 0x80})},
    {"invalid leads", bytes({0xC0, 0xC1, 0xF5, 0xFF, 'x'})},
    {"overlong slash", bytes({0xC0, 0xAF})},
    {"overlong three-byte", bytes({0xE0, 0x80, 0xAF})},
    {"overlong four-byte", bytes({0xF0, 0x80, 0x80, 0xAF})},
    {"surrogate high", bytes({0xED, 0xA0, 0x80})},
    {"surrogate low", bytes({0xED, 0xBF, 0xBF})},
    {"surrogate pair as UTF-8", bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80})},
    {"beyond U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80})},
    {"lead then ASCII", bytes({0xE2, 'A', 0xE2, 0x82, 'B'})},
    {"lead then quote", bytes({0xC3, '"', 0xF0, 0x9F, '\n'})},
    {"lead then lead", bytes({0xE2, 0xC3, 0xA9})},
    {"truncated two-byte at end", bytes({'a', 0xC3})},
    {"truncated three-byte at end", bytes({'a', 0xE2, 0x82})},
    {"truncated four-byte at end", bytes({'a', 0xF0, 0x9F, 0x98})},
    {"NUL inside", std::string("a\0b", 3)},
};

}  // namespace

TEST(JsonWriter, StringsAreWrittenAsNlohmannWritesThem) {
  for (const auto& [name, text] : kAwkwardStrings) {
    // Placed at every offset around the 16-byte blocks the plain runs are scanned in.
    for (std::size_t before : {0, 1, 7, 15, 16, 17, 31, 40}) {
      // With 15 bytes before it, a three-byte character takes up offsets 15 to 17 and crosses a
      // block boundary. Zero bytes after keeps a truncated sequence at the very end, while one
      // byte after makes it meet an ordinary letter.
      for (std::size_t after : {0, 1, 15, 16, 33}) {
        SCOPED_TRACE(std::string(name) + " at " + std::to_string(before) + "+" + std::to_string(after));
        const std::string placed = std::string(before, 'p') + text + std::string(after, 'q');
        expect_written_as_nlohmann(Json(placed));
        // As a key too, and through the pretty writer, which shares the escaping.
        expect_written_as_nlohmann(Json::object({{placed, placed}}));
        // A lone string has no layout, so the compact reference holds for the pretty writer as
        // well.
        EXPECT_EQ(pretty_json(Json(placed)), reference(Json(placed)));
        std::string appended;
        append_json_string(appended, placed);
        EXPECT_EQ(appended, reference(Json(placed)));
      }
    }
  }
}

TEST(JsonWriter, ScalarsAndNestedDocumentsAreWrittenAsNlohmannWritesThem) {
  // Besides the integer limits, the list has the smallest subnormal 5e-324, the largest double,
  // and -0.0, whose sign must survive. NaN and the infinities have no JSON form; nlohmann writes
  // them as null.
  const std::vector<Json> scalars = {nullptr,
                                     true,
                                     false,
                                     0,
                                     -1,
                                     42,
                                     std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max(),
                                     std::numeric_limits<std::uint64_t>::max(),
                                     0.0,
                                     -0.0,
                                     1.0,
                                     0.1,
                                     -2.5,
                                     1e300,
                                     1e-300,
                                     5e-324,
                                     1.7976931348623157e308,
                                     123456789012345680.0,
                                     1e21,
                                     1e-7,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity()};
  for (const Json& scalar : scalars) {
    SCOPED_TRACE(reference(scalar));
    expect_written_as_nlohmann(scalar);
  }
  Json document = parse_json(R"({"notes":[{"id":"a","body":"line\nline","n":1,"f":1.5,"tags":[]},{}],
                                  "settings":{"theme":"dark","nested":[[[]],[{}],[null,true,-0.0]]},"":""})")
                      .value();
  document["scalars"] = scalars;
  document["awkward"] = Json::array();
  // The awkward text is the key here and its name the value, so invalid bytes in keys are also met
  // deep inside a document.
  for (const auto& [name, text] : kAwkwardStrings) document["awkward"].push_back(Json::object({{text, name}}));
  expect_written_as_nlohmann(document);
  // The pretty writer escapes and prints scalars through the same code.
  EXPECT_EQ(pretty_json(document), document.dump(2, ' ', false, Json::error_handler_t::replace));
  expect_written_as_nlohmann(Json::object());
  expect_written_as_nlohmann(Json::array());
}

TEST(JsonWriter, RandomBytesAreWrittenAsNlohmannWritesThem) {
  // Bytes drawn mostly from the ones the writer treats apart, so that runs, escapes,
  // valid and broken sequences meet in every order and at every block offset.
  const std::string pool =
      bytes({0x00, 0x01, 0x08, 0x09, 0x0a, 0x0c, 0x0d, 0x1f, '"',  '\\', 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0,
             0xbf, 0xc0, 0xc1, 0xc2, 0xc3, 0xdf, 0xe0, 0xe1, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xff});
  // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
  std::mt19937 random(20261216);
  // Both bounds are inclusive, hence the - 1. Lengths up to 48 cover three whole blocks.
  std::uniform_int_distribution<std::size_t> length(0, 48), pick(0, pool.size() - 1);
  std::uniform_int_distribution<int> coin(0, 3), any_byte(0, 255);
  for (int round = 0; round < 50000; ++round) {
    std::string text(length(random), 'a');
    for (char& c : text) {
      // On average a quarter of the bytes are arbitrary, half come from the pool, and the
      // remaining quarter stay 'a', which leaves plain runs between the special bytes.
      const int kind = coin(random);
      if (kind == 0) c = static_cast<char>(any_byte(random));
      if (kind == 1 || kind == 2) c = pool[pick(random)];
    }
    const std::string expected = reference(Json(text));
    // An assertion ends the test at the first mismatch instead of reporting thousands, and
    // PrintToString makes unprintable bytes readable.
    ASSERT_EQ(compact_json(Json(text)), expected) << ::testing::PrintToString(text);
    ASSERT_EQ(compact_json_length(Json(text)), expected.size()) << ::testing::PrintToString(text);
  }
}

TEST(JsonWriter, AFixedBufferIsNeverWrittenPastItsSize) {
  const Json value = Json::object({{"key", "caf\xC3\xA9 \n"}, {"n", 12345}, {"list", {1.5, nullptr, "\xFF"}}});
  const std::string expected = reference(value);
  // The cut may fall inside a character or an escape. At size 12 the buffer ends after C3, the
  // first byte of é; at size 15 it ends after the backslash of \n.
  for (std::size_t size = 0; size <= expected.size(); ++size) {
    SCOPED_TRACE(size);
    // The eight spare bytes and the unused part of the buffer are filled with #, so a write beyond
    // size shows up in the last check.
    std::string buffer(expected.size() + 8, '#');
    EXPECT_EQ(write_compact_json_text(value, buffer.data(), size), size);
    EXPECT_EQ(buffer.substr(0, size), expected.substr(0, size));
    EXPECT_EQ(buffer.substr(size), std::string(expected.size() + 8 - size, '#'));
  }
}
