// Random inputs for the notebook's readers of text found on disk: the front matter of
// a note file and the stored envelope of an encrypted notebook.
#include <gtest/gtest.h>

#include <string>

#include "support/fuzz.hpp"
#include "support/sealed_envelope.hpp"
#include "vault/envelope/envelope.hpp"
#include "vault/envelope/envelope_keys.hpp"
#include "vault/plain/note_file.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using vellumry::test_support::fuzz;
using vellumry::test_support::FuzzTarget;

// Each input serves as a body twice, under a fixed title and under its own first 40 bytes, so line
// breaks, quotes and broken UTF-8 land in the front matter's fields as well as in the body.
TEST(Fuzz, FrontMatterReaderGivesBackEveryBodyTheWriterWrote) {
  FuzzTarget target;
  // Several seeds look like front matter themselves: the reader must stop after the header the
  // writer put on top and hand back a body's own "---" lines untouched.
  target.corpus = {"plain body",
                   "---\nnot front matter\n---\nbody",
                   "# Title\r\n\r\n- [ ] task\r\n",
                   "",
                   "\xEF\xBB\xBF---\nid: x\n---\n",
                   "---\n---\n---\n",
                   "line\n...\n---"};
  target.dictionary = {"---", "\n", "\r\n", "...", "id: ", "title: \"", "\"", "\\", "\xEF\xBB\xBF", "\xFF", ": "};
  const Json favorite = true;
  fuzz(target, [&](std::string_view body) {
    for (std::string_view title : {std::string_view("Plan"), body.substr(0, 40)}) {
      const std::string text = render_note_file(
          {"1a2b3c4d-0000-4000-8000-000000000001", title, body.substr(0, 20), &favorite, "2024-03-05"}, body);
      ASSERT_EQ(note_body_of(text), body);
    }
    // Any text at all: the body is a tail of it.
    const std::string_view read = note_body_of(body);
    ASSERT_TRUE(body.ends_with(read));
  });
}

TEST(Fuzz, EnvelopeReaderAgreesWithTheJsonReader) {
  auto key = create_vault_key("tulip harbour violin 42");
  ASSERT_TRUE(key) << key.error();
  // Sealed once, outside the loop: the inputs start from this one envelope, and reading them does
  // not need the key.
  const std::string stored =
      test_support::sealed_text(Json{{"notes", Json::array()}, {"settings", {{"theme", "dark"}}}}, *key);
  const Json sealed = parse_json(stored).value();

  FuzzTarget target;
  target.corpus = {stored, pretty_json(sealed)};
  target.dictionary = {"\"ciphertext\":\"",
                       "\"iv\":\"",
                       "\"salt\":",
                       "\"",
                       "\\",
                       "\\u0041",
                       "}",
                       "{",
                       ",",
                       "0",
                       "-",
                       "_",
                       "=",
                       "\xFF",
                       "\\ud800"};
  fuzz(target, [](std::string_view text) {
    auto fast = parse_envelope_text(text);
    auto plain = parse_json_reporting(text);
    // The message is built only when the two readers disagree, so exactly one of them holds an
    // error then: the plain reader's if the fast one accepted the text, the fast one's otherwise.
    ASSERT_EQ(fast.has_value(), plain.has_value()) << (fast ? plain.error() : fast.error());
    // Both refused the text, which counts as agreement; their error texts may differ.
    if (!fast) return;
    ASSERT_EQ(compact_json(*fast), compact_json(*plain));
    // Checking the format never throws and never needs the key.
    (void)parse_vault_envelope(*fast);
  });
}
