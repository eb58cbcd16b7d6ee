#include <gtest/gtest.h>

#include <string>

#include "common/json.hpp"
#include "vault/notebook/document_text.hpp"

using namespace vellumry;
using vellumry::vault::document_text;

namespace {

// A notes document whose notes hold what the writer must escape or replace.
Json document_of(int notes) {
  Json list = Json::array();
  for (int i = 0; i < notes; ++i) {
    list.push_back(Json{{"id", "n" + std::to_string(i)},
                        {"title", "quote \" backslash \\ tab \t \x01 \xE2\x80\xA8 \xF0\x9F\x98\x80 bad \xFF"},
                        {"body", std::string(300, 'x') + "\n"},
                        {"n", Json::array({0, -1, 1.5, 18446744073709551615ull})},
                        {"deletedAt", nullptr}});
  }
  return Json{{"notes", std::move(list)}, {"settings", {{"theme", "dark"}}}, {"notices", {"kept \"aside\""}}};
}

}  // namespace

// The answer's text is the compact writer's, whether its notes are written on threads or
// not, and leaves room for the reply's mark.
TEST(DocumentText, IsTheCompactTextWithRoomForOneByteMore) {
  const Json rows[] = {document_of(0), document_of(3), document_of(2000), Json(nullptr),
                       Json{{"a", Json::array()}, {"b", document_of(300)}, {"c", document_of(300)["notes"]}}};
  for (const Json& document : rows) {
    const std::string text = document_text(document);
    EXPECT_EQ(text, compact_json(document)) << text.substr(0, 60);
    EXPECT_GT(text.capacity(), text.size());
  }
}

// However few the notes, the text says where each one's compact text stands.
TEST(DocumentText, TellsWhereEachNoteStands) {
  for (const Json& document : {document_of(0), document_of(3), document_of(300)}) {
    const auto answer = vault::notes_document_text(document);
    EXPECT_EQ(answer.text, compact_json(document));
    ASSERT_EQ(answer.notes.size(), document["notes"].size());
    for (std::size_t i = 0; i < answer.notes.size(); ++i) EXPECT_EQ(answer.note(i), compact_json(document["notes"][i]));
  }
}
