/*
 * Pins, mostly in tables, how a notebook is turned into files and read back. The first tests cover
 * the names and paths made from titles and folders, the next ones the text of a note file with its
 * header, date and body. The rest cover the limits a notebook document must keep, the view and the
 * edit ids taken from it, and the indented JSON text. The functions work on values in memory, so
 * no folder is created.
 */
#include <gtest/gtest.h>

#include <string>

#include "vault/notebook/notebook_paths.hpp"
#include "vault/notebook/notebook_view.hpp"
#include "vault/plain/note_file.hpp"
#include "vault/plain/plain_engine.hpp"

using namespace vellumry;
using namespace vellumry::vault;

TEST(NoteFileStem, Table) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // outside the BMP: two UTF-16 units
  struct Row {
    std::string title;
    std::string stem;
  };
  // Characters with a meaning in paths become hyphens, and dots and spaces at the end are dropped,
  // which leaves nothing of "..." and so gives "Untitled". Device names are matched without regard
  // to case and up to the first dot, but "con " with its space is none. The limit is 100 UTF-16
  // units: 99 letters and an emoji make 101, so the emoji goes as a whole. A space that the cut
  // leaves at the end stays, as the row with " b" shows.
  const Row rows[] = {
      {"Report: Q1/Q2?", "Report- Q1-Q2-"},
      {"a\"b*c<d>e|f\\g\th", "a-b-c-d-e-f-g-h"},
      {"...", "Untitled"},
      {"   ", "Untitled"},
      {"", "Untitled"},
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"LpT9", "_LpT9"},
      {"com0", "com0"},
      {"con .txt", "con .txt"},
      {std::string(150, 'a'), std::string(100, 'a')},
      {std::string(99, 'a') + emoji, std::string(99, 'a')},
      {std::string(99, 'a') + " b", std::string(99, 'a') + " "},
      {"Plan. ", "Plan"},
  };
  for (const Row& row : rows) EXPECT_EQ(note_file_stem(row.title), row.stem) << row.title;
}

TEST(NoteFolderStem, NeverNamesAFolderOfTheProgramOrAHiddenOne) {
  struct Row {
    std::string folder;
    std::string stem;
  };
  // A leading dot gets an underscore before it, which keeps notes out of the program's own folder
  // in either case. Both kinds of separator become hyphens, so the result is one folder name and
  // not a path. A name that already begins with the underscore is left alone, so ".quorvale" and
  // "_.quorvale" give the same stem.
  const Row rows[] = {
      {".quorvale", "_.quorvale"},
      {".QUORVALE", "_.QUORVALE"},
      {".quorvale\\trash", "_.quorvale-trash"},
      {".quorvale/recovered", "_.quorvale-recovered"},
      {".hidden", "_.hidden"},
      {".", "Untitled"},
      {"..", "Untitled"},
      {". x", "_. x"},
      {"..\\x", "_..-x"},
      {"/abs", "-abs"},
      {"C:\\Windows", "C--Windows"},
      {"con", "_con"},
      {std::string("a\0b", 3), "a-b"},
      {"Personal", "Personal"},
      {"_.quorvale", "_.quorvale"},
  };
  for (const Row& row : rows) EXPECT_EQ(note_folder_stem(row.folder), row.stem) << row.folder;
  // The "_" put before counts in the length a name may have.
  EXPECT_EQ(note_folder_stem("." + std::string(300, 'a')), "_." + std::string(98, 'a'));
}

TEST(NoteFileStem, NonLatinTitlesFitALinuxFileName) {
  // 100 CJK characters are 300 bytes of UTF-8: more than a file name may hold.
  std::string title;
  // Each character is three bytes but one UTF-16 unit, so the title just meets the limit of 100
  // units and only the limit in bytes can shorten it.
  for (int i = 0; i < 100; ++i) title += "\xE6\x97\xA5";
  const std::string stem = note_file_stem(title);
  EXPECT_EQ(stem.size(), 159u);  // 53 whole characters, never a cut one
  EXPECT_EQ(stem, title.substr(0, 159));
  // The longest name built around a stem: 159 bytes, two hyphens, an id of 36, "-999.md.", another
  // 36 and ".tmp" make 245, within the 255 bytes Linux allows.
  const std::string longest = stem + "--" + std::string(36, 'f') + "-999.md." + std::string(36, 'f') + ".tmp";
  EXPECT_LE(longest.size(), 255u);
  EXPECT_LE(note_file_stem(title, kFolderStemMaxBytes).size(), 255u);
}

TEST(NotebookPaths, ResolveTable) {
  const std::filesystem::path root = "/nb";
  // Refused are an empty text, a start at a root or with a drive, a colon further in, a path that
  // climbs out of the notebook even after entering a folder, and one that ends at the notebook
  // folder itself.
  for (const char* refused :
       {"", "/x.md", "\\x.md", "C:x.md", "a:b\\x.md", "..\\x.md", "a\\..\\..\\x.md", "a\\..", "."}) {
    auto resolved = resolve_notebook_path(root, refused);
    ASSERT_FALSE(resolved) << refused;
    EXPECT_EQ(resolved.error(), "Invalid notebook path.");
  }
  struct Row {
    const char* text;
    const char* path;
  };
  // Going up is allowed as long as the path stays inside: "a\..\b.md" comes to b.md in the root.
  // Both separators are understood on input.
  for (const Row& row : {Row{"a\\..\\b.md", "/nb/b.md"}, Row{"./a//b.md", "/nb/a/b.md"}, Row{"a/b.md", "/nb/a/b.md"},
                         Row{"Notes\\Shopping list--1a2b3c4d.md", "/nb/Notes/Shopping list--1a2b3c4d.md"}}) {
    EXPECT_EQ(resolve_notebook_path(root, row.text).value(), std::filesystem::path(row.path)) << row.text;
  }
  // The stored form is written with backslashes, whichever separator came in.
  EXPECT_EQ(stored_path_text(notebook_relative_path("./a//b.md").value()), "a\\b.md");
}

TEST(NotebookPaths, PathsEqualTable) {
  // Case counts, while the kind of separator, a "." step and a doubled separator do not. A leading
  // slash makes a different path.
  EXPECT_FALSE(paths_equal("Notes\\a.md", "notes\\a.md"));
  EXPECT_TRUE(paths_equal("Notes/a.md", "Notes\\a.md"));
  EXPECT_TRUE(paths_equal("Notes/a.md", "Notes\\.\\a.md"));
  EXPECT_TRUE(paths_equal("Notes//a.md", "Notes/a.md"));
  EXPECT_FALSE(paths_equal("/Notes/a.md", "Notes/a.md"));
}

TEST(NoteFile, BodyReadBackTable) {
  struct Row {
    const char* text;
    const char* body;
  };
  // The header runs from a first line of three hyphens to the next line that starts with three.
  // After it, one line break and at most one blank line are dropped; a second blank line belongs
  // to the body. In "----y" the three hyphens close the header and "-y" remains. Without a closing
  // line the whole text is body, so nothing of it is lost.
  const Row rows[] = {
      {"---\nx: 1\n---\r\nbody", "body"},
      {"---\nx\n---\n\n\nbody", "\nbody"},
      {"---\nx\n----y", "-y"},
      {"no header", "no header"},
      {"---\nno closing line", "---\nno closing line"},
      {"---\r\nx\r\n---\r\n\r\nbody\r\n", "body\r\n"},
      {"---\n---\nbody", "body"},
      {"", ""},
      // One byte-order mark before the file is passed over, a second one is text.
      {"\xEF\xBB\xBF---\nx: 1\n---\n\nbody", "body"},
      {"\xEF\xBB\xBF---\r\nx\r\n---\r\n\r\nbody", "body"},
      {"\xEF\xBB\xBFno header", "no header"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF---\nx\n---\nbody", "\xEF\xBB\xBF---\nx\n---\nbody"},
      {"\xEF\xBB\xBF", ""},
      {"body \xEF\xBB\xBF", "body \xEF\xBB\xBF"},
  };
  for (const Row& row : rows) EXPECT_EQ(note_body_of(row.text), row.body) << row.text;
}

TEST(NoteFile, CreatedDateTable) {
  struct Row {
    Json value;
    const char* text;  // nullptr: refused
  };
  // Fractions are cut towards zero, so 1.9 is millisecond 1 and -1.9 is millisecond -1, the last
  // one of 1969. The range ends at 8640000000000000 either way, 100 million days from 1970, and
  // one more is refused. Years are padded to four places, the minus sign included, as in "-001".
  // Text and null are not numbers and are refused.
  const Row rows[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1709629623042LL, "2024-03-05T09:07:03.042Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {1.9, "1970-01-01T00:00:00.001Z"},
      {-1.9, "1969-12-31T23:59:59.999Z"},
      {8640000000000000LL, "275760-09-13T00:00:00.000Z"},
      {-8640000000000000LL, "-271821-04-20T00:00:00.000Z"},
      {-62135596800001LL, "0000-12-31T23:59:59.999Z"},
      {-62198755200000LL, "-001-01-01T00:00:00.000Z"},
      {-30610224000000LL, "1000-01-01T00:00:00.000Z"},
      {-30610224000001LL, "0999-12-31T23:59:59.999Z"},
      {8640000000000001LL, nullptr},
      {"0", nullptr},
      {nullptr, nullptr},
  };
  for (const Row& row : rows) {
    auto text = format_created_date(&row.value);
    if (row.text) {
      EXPECT_EQ(text, std::optional<std::string>(row.text)) << row.value;
    } else {
      EXPECT_FALSE(text) << row.value;
    }
  }
  // A null pointer stands for a member that is not there, unlike the JSON null in the table.
  EXPECT_FALSE(format_created_date(nullptr));
}

TEST(NoteFile, RendersHeaderThatKeepsItsLines) {
  const Json yes = "yes";
  const Json broken = "a\n---\nb";
  const Json flag = true;
  struct Row {
    const Json* favorite;
    const char* line;
  };
  // A missing favorite is written as "undefined" and a plain text without quotes. The last value
  // holds a line of three hyphens, which would end the header early, so it is written as a quoted
  // JSON string on one line.
  for (const Row& row : {Row{nullptr, "favorite: undefined"}, Row{&yes, "favorite: yes"}, Row{&flag, "favorite: true"},
                         Row{&broken, "favorite: \"a\\n---\\nb\""}}) {
    const std::string text = render_note_file({"1a2b3c4d-0000-4000-8000-000000000000", "T\"i\\t\x01\x7f/é\nx", "A/B",
                                               row.favorite, "1970-01-01T00:00:00.000Z"},
                                              "---\nbody");
    EXPECT_EQ(text,
              "---\nquorvale-id: 1a2b3c4d-0000-4000-8000-000000000000\n"
              "quorvale-title: \"T\\\"i\\\\t\\u0001\x7f/é\\nx\"\n"
              "quorvale-folder: \"A/B\"\n" +
                  std::string(row.line) + "\ncreated: 1970-01-01T00:00:00.000Z\n---\n\n---\nbody");
    // The body begins like a header itself; reading stops at the first closing line, so it comes
    // back whole.
    EXPECT_EQ(note_body_of(text), "---\nbody");
  }
}

TEST(ValidateNotebook, LimitsTable) {
  auto note = [](const std::string& id, const std::string& body) {
    return Json{{"id", id}, {"title", "t"}, {"body", body}};
  };
  const std::string id = "0a1b2c3d-0000-4000-8000-00000000000F";
  const std::string bmp_char = "\xC3\xA9";        // one unit
  const std::string astral = "\xF0\x9F\x98\x80";  // two units
  auto doc = [](Json notes, Json settings = Json::object()) { return Json{{"notes", notes}, {"settings", settings}}; };
  Json many = Json::array();
  // All 10000 notes share one id, so repeated ids are no reason to refuse a notebook; only the
  // count is tested.
  for (int i = 0; i < 10000; ++i) many.push_back(note(id, ""));
  Json too_many = many;
  too_many.push_back(note(id, ""));

  struct Row {
    const char* name;
    Json document;
    bool ok;
  };
  // 499998 letters and a character of two units make exactly 500000 units, though 500002 bytes.
  std::string body_at_limit(499998, 'x');
  body_at_limit += astral;
  // Body length is counted in UTF-16 units: 500000 accented letters take a million bytes and still
  // pass. A lone lead byte of a four-byte character counts as two units, so 250001 of them come to
  // 500002 and fail. Settings of 0, empty text, false or null are refused, but an empty array
  // passes.
  const Row rows[] = {
      {"empty", doc(Json::array()), true},
      {"10000 notes", doc(many), true},
      {"10001 notes", doc(too_many), false},
      {"36 dashes", doc(Json::array({note(std::string(36, '-'), "")})), true},
      {"35 characters", doc(Json::array({note(id.substr(1), "")})), false},
      {"37 characters", doc(Json::array({note(id + "0", "")})), false},
      {"a g", doc(Json::array({note("g" + id.substr(1), "")})), false},
      {"body at limit", doc(Json::array({note(id, body_at_limit)})), true},
      {"body one over", doc(Json::array({note(id, body_at_limit + "x")})), false},
      {"body of 500000 two-byte chars", doc(Json::array({[&] {
         std::string body;
         for (int i = 0; i < 500000; ++i) body += bmp_char;
         return note(id, body);
       }()})),
       true},
      // Bytes that stand for two units each, at the size where counting starts.
      {"250000 four-byte leads", doc(Json::array({note(id, std::string(250000, '\xF0'))})), true},
      {"250001 four-byte leads", doc(Json::array({note(id, std::string(250001, '\xF0'))})), false},
      {"settings 0", doc(Json::array(), 0), false},
      {"settings empty string", doc(Json::array(), ""), false},
      {"settings false", doc(Json::array(), false), false},
      {"settings null", doc(Json::array(), nullptr), false},
      {"settings empty array", doc(Json::array(), Json::array()), true},
      {"notes not an array", doc(Json::object()), false},
      {"document an array", Json::array(), false},
      {"document null", Json(nullptr), false},
      {"note not an object", doc(Json::array({1})), false},
      {"title missing", doc(Json::array({Json{{"id", id}, {"body", ""}}})), false},
  };
  for (const Row& row : rows) {
    auto valid = validate_notebook(row.document);
    EXPECT_EQ(valid.has_value(), row.ok) << row.name;
    if (!valid) {
      EXPECT_EQ(valid.error(), "Invalid notebook.") << row.name;
    }
  }
}

TEST(ParseNotebook, ReadsEachNotesMembersOnce) {
  auto document = *parse_json(R"({"notes":[
    {"id":"0a1b2c3d-0000-4000-8000-00000000000f","title":"T","body":"B","folder":"F","editId":null,
     "favorite":"yes","createdAt":5,"deletedAt":0},
    {"id":"0a1b2c3d-0000-4000-8000-00000000000e","title":"","body":"","folder":3,"deletedAt":"x"}],
    "settings":{"theme":"dark"}})");
  auto view = parse_notebook(document);
  ASSERT_TRUE(view);
  // The view points into the document instead of copying these parts, so the document has to
  // outlive it.
  EXPECT_EQ(view->document, &document);
  EXPECT_EQ(view->settings, &document["settings"]);
  ASSERT_EQ(view->notes.size(), 2u);
  const NoteView& first = view->notes[0];
  EXPECT_EQ(first.id, "0a1b2c3d-0000-4000-8000-00000000000f");
  EXPECT_EQ(first.title, "T");
  EXPECT_EQ(first.body, "B");
  ASSERT_NE(first.folder, nullptr);
  EXPECT_EQ(*first.folder, "F");
  ASSERT_NE(first.edit_id, nullptr);
  // An `editId` of null gives a pointer to a JSON null, a missing one a null pointer, as in the
  // second note.
  EXPECT_TRUE(first.edit_id->is_null());
  EXPECT_EQ(first.favorite, &document["notes"][0]["favorite"]);
  EXPECT_EQ(first.created_at, &document["notes"][0]["createdAt"]);
  // `deletedAt` of 0 leaves the note out of the trash, while the text "x" puts it there.
  EXPECT_FALSE(first.trashed);
  const NoteView& second = view->notes[1];
  // A folder that is not text, here the number 3, is treated like a missing one.
  EXPECT_EQ(second.folder, nullptr);
  EXPECT_EQ(second.edit_id, nullptr);
  EXPECT_EQ(second.favorite, nullptr);
  EXPECT_TRUE(second.trashed);
}

TEST(CollectEditIds, FirstNoteOfAnIdDecidesAndMissingIsNotNull) {
  auto notes = *parse_json(R"([
    {"id":"a","editId":"1"},{"id":"a","editId":"2"},{"id":"b"},{"id":"c","editId":null},{"id":7,"editId":"x"}])");
  EditIdCache cache = collect_edit_ids(notes);
  // Five entries give three ids: the second "a" is ignored in favour of the first, and the note
  // whose id is a number is left out.
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.at("a"), Json("1"));
  // A note without `editId` is still entered, with an empty optional, so that it can be told from
  // "c", whose `editId` is there and null.
  EXPECT_FALSE(cache.at("b").has_value());
  ASSERT_TRUE(cache.at("c").has_value());
  EXPECT_TRUE(cache.at("c")->is_null());
}

TEST(IndexText, PrettyTextMatchesTheJsonWriter) {
  Json document =
      *parse_json(R"({"notes":[{"id":"x","body":"a\"b\\c\n\t\u0001\u007f/é😀","n":[1,-2,3.5,1e300,true,null]},
    {}, [], [[]], {"e":{}}],"settings":{"sync":null,"k":"v"},"":""})");
  // Bytes that are not UTF-8 must be replaced just as the library does it when told to replace
  // instead of throw.
  document["bad"] = std::string("\xFF\xFE text");
  // The library's own output, indented by two and with non-ASCII characters left as they are, is
  // the reference; nested empty arrays and objects, an empty member name and control characters
  // must come out alike.
  EXPECT_EQ(pretty_json(document), document.dump(2, ' ', false, Json::error_handler_t::replace));
  EXPECT_EQ(pretty_json(Json::object()), "{}");
  EXPECT_EQ(pretty_json(Json("s")), "\"s\"");
}
