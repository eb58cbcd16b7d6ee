#include "vault/plain/notebook_writer.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/json_writer.hpp"
#include "common/pretty_json_text.hpp"
#include "common/utf8_text.hpp"
#include "crypto/sha256.hpp"
#include "vault/notebook/notebook_folder.hpp"
#include "vault/notebook/notebook_paths.hpp"
#include "vault/notebook/parallel_items.hpp"
#include "vault/plain/files_map.hpp"
#include "vault/plain/note_file.hpp"
#include "vault/plain/sync_settings.hpp"

namespace vellumry::vault {
namespace {

constexpr const char* kTrashFolder = ".quorvale\\trash";

// Relative paths compared as a file system that ignores ASCII letter case would, so that
// two notes never share a file on such a mount either.
std::string claim_key(const std::filesystem::path& relative) { return ascii_lower(relative.generic_string()); }

// The same key of a path as the index stores it, in the form the writer gives every path
// ("Folder\\Title--id.md": no empty, "." or ".." part, no "/" and no ":"), without
// building a path; nullopt for any other form. A large notebook's save claims every
// file the index names, so this is done ten thousand times.
std::optional<std::string> plain_claim_key(std::string_view stored) {
  if (stored.empty() || stored.find_first_of("/:") != std::string_view::npos) return std::nullopt;
  std::string key;
  key.reserve(stored.size());
  std::size_t part_start = 0;
  for (std::size_t i = 0; i <= stored.size(); ++i) {
    if (i < stored.size() && stored[i] != '\\') {
      key.push_back(ascii_lower(stored[i]));
      continue;
    }
    const std::string_view part = stored.substr(part_start, i - part_start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    if (i < stored.size()) key.push_back('/');
    part_start = i + 1;
  }
  return key;
}

// Which note ids own which file name: during a write-out every file the index names
// stays claimed (also of notes that left the document, whose files stay on disk), and
// each note written claims the name it gets; after it, the new index's claims decide
// which old files may go. The ids are held as views of the files map's keys and of the
// notes' ids, which outlive the claims.
class PathClaims {
 public:
  explicit PathClaims(const Json& files) {
    if (!files.is_object()) return;
    owners_.reserve(files.size());
    for (auto entry = files.begin(); entry != files.end(); ++entry) {
      if (!entry.value().is_string()) continue;
      const std::string& stored = entry.value().get_ref<const std::string&>();
      if (auto key = plain_claim_key(stored)) {
        add(std::move(*key), entry.key());
      } else if (auto relative = notebook_relative_path(stored)) {
        claim(*relative, entry.key());
      }
    }
  }

  void claim(const std::filesystem::path& relative, std::string_view id) { add(claim_key(relative), id); }

  bool free_for(const std::filesystem::path& relative, std::string_view id) const {
    auto found = owners_.find(claim_key(relative));
    if (found == owners_.end()) return true;
    const Owners& owners = found->second;
    return owners.first == id &&
           std::ranges::all_of(owners.others, [&](std::string_view other) { return other == id; });
  }

 private:
  // Almost every name has one owner, held without a list of its own.
  struct Owners {
    std::string_view first;
    std::vector<std::string_view> others;
  };

  void add(std::string key, std::string_view id) {
    auto [found, added] = owners_.try_emplace(std::move(key), Owners{id, {}});
    Owners& owners = found->second;
    if (!added && owners.first != id && std::ranges::find(owners.others, id) == owners.others.end()) {
      owners.others.push_back(id);
    }
  }

  std::unordered_map<std::string, Owners> owners_;
};

// The note's file name: "<title stem>--<first 8 id characters>.md", or, when another
// note already owns that name, the whole id, and then the whole id with a counter.
// `id` is held by the claims: it must outlive them.
Result<std::string> place_note(PathClaims& claims, std::string_view id, const std::string& folder_part,
                               const std::string& title_stem) {
  const std::string base = folder_part + "\\" + title_stem + "--";
  const std::string whole(id);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = attempt == 0   ? base + whole.substr(0, 8) + ".md"
                                  : attempt == 1 ? base + whole + ".md"
                                                 : base + whole + "-" + std::to_string(attempt) + ".md";
    auto relative = notebook_relative_path(candidate);
    if (!relative) return fail(relative.error());
    if (claims.free_for(*relative, id)) {
      claims.claim(*relative, id);
      return candidate;
    }
  }
  return fail(kInvalidNotebookPath);
}

// The index text in pieces of about a megabyte: the whole text, as large as the notes
// themselves, is never held at once.
class IndexPieces {
 public:
  explicit IndexPieces(const file_ops::PieceSink& sink) : sink_(sink) { text.reserve(kPiece + kPiece / 4); }
  Status pass_full() { return text.size() >= kPiece ? pass() : Status{}; }
  Status pass() {
    auto passed = sink_(text);
    text.clear();
    return passed;
  }
  std::string text;

 private:
  static constexpr std::size_t kPiece = 1 << 20;
  const file_ops::PieceSink& sink_;
};

// The notes array from the notes' texts, laid out as the writer lays out their values.
Status write_note_texts(const std::vector<std::string_view>& texts, IndexPieces& out) {
  if (texts.empty()) {
    out.text += "[]";
    return {};
  }
  out.text += "[\n";
  std::size_t left = texts.size();
  for (std::string_view text : texts) {
    out.text += "    ";
    append_pretty_json_text(out.text, text, 2);
    out.text += --left ? ",\n" : "\n";
    if (auto passed = out.pass_full(); !passed) return passed;
  }
  out.text += "  ]";
  return {};
}

// The index: the document's members in their order, with the new files map and the
// sealed settings in place, then the members it did not have. Written member by member
// and note by note, so that the notes are not copied.
Status write_index(const NotebookView& notebook, const Json& files, const Json& settings, const SealedMembers& sealed,
                   const file_ops::PieceSink& sink) {
  const Json& document = *notebook.document;
  std::vector<std::pair<std::string, const Json*>> members;
  std::vector<Json> sealed_values;
  sealed_values.reserve(sealed.size());
  for (const auto& [name, text] : sealed) sealed_values.emplace_back(text);
  std::vector<bool> placed(sealed.size() + 1, false);  // last: "files"
  auto sealed_index = [&](std::string_view key) -> std::size_t {
    for (std::size_t i = 0; i < sealed.size(); ++i) {
      if (sealed[i].first == key) return i;
    }
    return sealed.size();
  };
  for (const auto& [key, value] : document.items()) {
    if (key == "files") {
      members.emplace_back(key, &files);
      placed.back() = true;
    } else if (key == "settings") {
      members.emplace_back(key, &settings);
    } else if (std::size_t i = sealed_index(key); i < sealed.size()) {
      members.emplace_back(key, &sealed_values[i]);
      placed[i] = true;
    } else {
      members.emplace_back(key, &value);
    }
  }
  if (!placed.back()) members.emplace_back("files", &files);
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    if (!placed[i]) members.emplace_back(sealed[i].first, &sealed_values[i]);
  }
  IndexPieces out(sink);
  out.text += "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    out.text += "  ";
    out.text += Json(members[i].first).dump(-1, ' ', false, Json::error_handler_t::replace);
    out.text += ": ";
    const Json& value = *members[i].second;
    if (notebook.note_texts && &value == member(document, "notes")) {
      if (auto passed = write_note_texts(*notebook.note_texts, out); !passed) return passed;
    } else if (value.is_array() && !value.empty()) {
      // The notes array, element by element, as append_pretty_json writes it.
      out.text += "[\n";
      std::size_t left = value.size();
      for (const Json& element : value) {
        out.text += "    ";
        append_pretty_json(out.text, element, 2);
        out.text += --left ? ",\n" : "\n";
        if (auto passed = out.pass_full(); !passed) return passed;
      }
      out.text += "  ]";
    } else {
      append_pretty_json(out.text, value, 1);
    }
    out.text += i + 1 < members.size() ? ",\n" : "\n";
    if (auto passed = out.pass_full(); !passed) return passed;
  }
  out.text += '}';
  return out.pass();
}

// From this many changed notes on, their files are flushed with one flush of the file
// system instead of one each; below it, a flush of the whole file system would cost a
// keystroke's save more than the files' own flushes.
constexpr std::size_t kBatchFrom = 16;

// Whether the note's file holds it as the record says: then it is not written again.
bool written_already(const FolderRecord& record, const NoteView& note) {
  return !record.write_every_note && same_edit_id(record.edit_ids, note.id, note.edit_id);
}

std::size_t changed_notes(const FolderRecord& record, const NotebookView& notebook) {
  std::size_t changed = 0;
  for (const NoteView& note : notebook.notes) changed += !written_already(record, note);
  return changed;
}

// What the user is told when a folder that lost its files was written whole again.
std::string written_back_notice(const std::filesystem::path& folder, std::size_t notes) {
  return "Files of this notebook were missing from its folder \"" + folder.generic_string() +
         "\" (moved or deleted outside Vellumry), so all " + std::to_string(notes) +
         (notes == 1 ? " note was" : " notes were") + " written there again.";
}

// The most one files entry can take in the index: its indent, the quoted id and a path
// of the longest folder and title stems (each byte escaped to at most 3), the trash
// folder, the whole id and a counter.
constexpr std::uint64_t kFilesEntryBound = 160 + 3 * (kFolderStemMaxBytes + kTitleStemMaxBytes);

// The most one byte of a note's text can grow to when laid out: a bracket or comma
// followed by a line break and the deepest indent.
constexpr std::uint64_t kLaidOutGrowth = 2 + 2 * kPrettyIndentDepth;

// The notes array written from the notes' texts: counted exactly, or bounded.
std::uint64_t note_texts_length(const std::vector<std::string_view>& texts, bool exact) {
  std::uint64_t length = 4;  // "[\n" and "  ]"
  for (std::string_view text : texts) {
    length += 4 + 2 + (exact ? pretty_json_text_length(text, 2) : kLaidOutGrowth * text.size());
  }
  return length;
}

// An upper bound of the index write_index writes, counted without writing it: each
// member as the pretty writer writes it at depth 1 (`length` counts it exactly, or
// bounds it), with the sealed sync settings, and the files map grown by one entry per
// note.
std::uint64_t index_length_bound(const FolderRecord& record, const NotebookView& notebook, const Json& settings,
                                 const SealedMembers& sealed, std::size_t (*length_of)(const Json&, std::size_t)) {
  auto member_length = [](std::string_view key, std::uint64_t value) {
    return 2 + compact_json_length(Json(std::string(key))) + 2 + value + 2;  // indent, key, ": ", value, ",\n"
  };
  const std::uint64_t files = length_of(record.files, 1) + 16 + notebook.notes.size() * kFilesEntryBound;
  std::uint64_t length = 2;  // "{\n" and "}" less the last ","
  bool files_counted = false;
  const Json* notes = member(*notebook.document, "notes");
  for (const auto& [key, value] : notebook.document->items()) {
    if (key == "files") {
      length += member_length(key, files);
      files_counted = true;
    } else if (notebook.note_texts && &value == notes) {
      length += member_length(key, note_texts_length(*notebook.note_texts, length_of == pretty_json_length));
    } else if (key == "settings") {
      length += member_length(key, length_of(settings, 1));
    } else {
      length += member_length(key, length_of(value, 1));
    }
  }
  if (!files_counted) length += member_length("files", files);
  for (const auto& [name, text] : sealed) length += member_length(name, compact_json_length(Json(text)));
  return length;
}

// One changed note on its way to its file.
struct NoteWrite {
  const NoteView* note = nullptr;
  std::string id;
  std::string title_stem;
  std::string created;
  std::string stored;  // its file as the index names it
  std::filesystem::path relative;
  std::optional<std::filesystem::path> old_relative;
  bool moved = false;

  // Filled in by prepare_note_write.
  Status outcome;
  std::string text;                           // the file's text; dropped once staged
  std::string digest;                         // SHA-256 of `text`
  std::optional<std::string> found_edited;    // the old file, changed outside the program
  std::optional<std::string> found_in_place;  // another file already at the new name
  // Those of them too large to be read at all (the old file, the one at the new name, or
  // both): each is moved aside unread.
  std::vector<std::filesystem::path> found_past_cap;
  std::optional<file_ops::PreparedReplace> staged;
};

// Below this many changed notes per thread, a thread costs more than it saves.
constexpr std::size_t kWritesPerThread = 64;

// Reads what lies where the note goes and compares it with what the program last
// wrote; in a batch also writes the temporary file. Runs on any thread: it touches
// only its own entry and only reads the folder and the record.
void prepare_note_write(const NotebookFolder& folder, const FolderRecord& record, NoteWrite& write, bool batch) {
  const NoteView& note = *write.note;
  write.text = render_note_file({note.id, note.title, *note.folder, note.favorite, write.created}, note.body);
  if (write.old_relative) {
    auto current = folder.read_file(*write.old_relative, kNoteFileCap, write.old_relative->generic_string());
    if (!current && current.error().kind() == ErrorKind::too_large) {
      write.found_past_cap.push_back(*write.old_relative);
    } else if (!current) {
      write.outcome = fail(current.error());
      return;
    }
    if (current && *current) {
      std::string found = decode_utf8_lossy(**current);
      auto digest = record.digests.find(write.id);
      if (digest != record.digests.end() && digest->second != crypto::sha256_hex(found)) {
        write.found_edited = std::move(found);
      }
    }
  }
  // On a mount that ignores letter case a rename of "plan" to "Plan" finds the note's
  // own file at the new name: that one was checked above.
  if (write.moved && !(write.old_relative && folder.same_file(*write.old_relative, write.relative))) {
    // A file already at the new name that this note never owned (one the user put
    // there, or one left by an interrupted save) is kept unless it holds this text.
    auto there = folder.read_file(write.relative, kNoteFileCap, shown_path_text(write.stored));
    if (!there && there.error().kind() == ErrorKind::too_large) {
      write.found_past_cap.push_back(write.relative);
    } else if (!there) {
      write.outcome = fail(there.error());
      return;
    }
    if (there && *there) {
      std::string found = decode_utf8_lossy(**there);
      if (found != write.text) write.found_in_place = std::move(found);
    }
  }
  write.digest = crypto::sha256_hex(write.text);
  if (!batch) return;
  auto staged = folder.prepare_staged(write.relative, write.text);
  if (!staged) {
    write.outcome = fail(staged.error());
    return;
  }
  write.staged.emplace(std::move(*staged));
  write.text = {};
}

struct Removal {
  std::filesystem::path old_path;
  std::filesystem::path new_path;
  std::string id;
};

}  // namespace

Result<SaveNotices> write_notebook_folder(const NotebookPlace& at, FolderRecord& record, const NotebookView& notebook,
                                          std::uint64_t index_cap, const SaveDurable& durable) {
  // What an earlier save left to free goes first, were it not freed yet.
  record.old_copies.remove();
  // Sealed first, so that the index's length is known before anything is written.
  Json settings = *notebook.settings;
  auto sealed = seal_sync_settings(settings, *at.key_store);
  if (!sealed) return fail(sealed.error());
  // An index the next start would refuse to read would lock the user out of every note.
  // The cheap bound settles almost every save; only one near the limit is counted.
  if (index_length_bound(record, notebook, settings, *sealed, pretty_json_length_bound) > index_cap &&
      index_length_bound(record, notebook, settings, *sealed, pretty_json_length) > index_cap) {
    return fail(kIndexTooLarge);
  }

  auto folder = NotebookFolder::open_or_create(at.folder);
  if (!folder) return fail(folder.error());

  // Until the notes are placed, the new map is the old one: each id is looked up in it
  // before its own entry is set.
  FilesMap new_files(record.files);
  std::vector<std::pair<std::string, std::string>> new_digests;  // id, digest of its new file
  std::vector<std::pair<std::string, const Json*>> new_edit_ids;
  std::vector<Removal> removals;
  PathClaims claims(record.files);
  std::unordered_set<std::string_view> seen_ids;  // views of the notes' ids
  std::size_t recorded_ids = 0;                   // of them, those the record has an editId for
  const std::size_t changed = changed_notes(record, notebook);
  const bool batch = changed >= kBatchFrom;

  SaveNotices notices;
  // Keeps what was found on disk before the program replaces or moves it, and tells the
  // user where it went.
  auto keep_copy = [&](const std::string& title_stem, const std::string& text, std::string_view title,
                       bool edited_outside) -> Status {
    auto recovered = new_recovered_file_relative(title_stem);
    if (!recovered) return fail(recovered.error());
    const std::filesystem::path& kept = *recovered;
    if (auto written = folder->write_file_atomic(kept, text); !written) return written;
    const std::string where = "\"" + kept.generic_string() + "\".";
    const std::string note = "\"" + std::string(title) + "\"";
    notices.push_back(edited_outside
                          ? "The note " + note + " was changed outside Vellumry; that text is kept in " + where
                          : "A file was in the place of the note " + note + "; it is kept in " + where);
    return {};
  };

  // A file too large to read is kept by moving it, unread; the note's own text takes its place.
  auto move_aside = [&](const std::string& title_stem, const std::filesystem::path& relative,
                        std::string_view title) -> Status {
    auto recovered = new_recovered_file_relative(title_stem);
    if (!recovered) return fail(recovered.error());
    const std::filesystem::path& kept = *recovered;
    if (auto moved = folder->move_file(relative, kept); !moved) return moved;
    notices.push_back("The file of the note \"" + std::string(title) +
                      "\" was made longer outside Vellumry than a note can be; it is kept in \"" +
                      kept.generic_string() + "\".");
    return {};
  };

  // First, in the document's order, where each changed note goes; the claims on file
  // names decide that, so this step runs alone and before anything is written.
  std::vector<NoteWrite> writes;
  writes.reserve(changed);  // a NoteWrite is large: ten thousand of them are not moved around
  for (const NoteView& note : notebook.notes) {
    // Every note, written or not, must have a folder.
    if (!note.folder) return fail(kInvalidNote);
    // A repeated id cannot have a file of its own (the index maps ids to files): the
    // first note of that id owns it, the others live in the index alone.
    if (!seen_ids.insert(note.id).second) continue;
    recorded_ids += record.edit_ids.contains(note.id);
    if (written_already(record, note)) continue;
    std::string id(note.id);

    NoteWrite write{.note = &note, .id = std::move(id)};
    write.title_stem = note_file_stem(note.title, kTitleStemMaxBytes);
    const std::string folder_part = note.trashed ? kTrashFolder : note_file_stem(*note.folder, kFolderStemMaxBytes);
    auto created = format_created_date(note.created_at);
    if (!created) return fail(kInvalidNote);
    write.created = std::move(*created);

    auto stored = place_note(claims, note.id, folder_part, write.title_stem);
    if (!stored) return fail(stored.error());
    auto relative = notebook_relative_path(*stored);
    if (!relative) return fail(relative.error());
    write.stored = std::move(*stored);
    write.relative = std::move(*relative);

    const Json* old_entry = new_files.find(write.id);
    if (is_truthy(old_entry)) {
      if (!old_entry->is_string()) return fail(kInvalidNotebookPath);
      auto resolved = notebook_relative_path(old_entry->get_ref<const std::string&>());
      if (!resolved) return fail(resolved.error());
      write.old_relative = std::move(*resolved);
    }
    write.moved = !write.old_relative || !paths_equal(*write.old_relative, write.relative);
    if (batch) {
      if (auto opened = folder->open_staging_folder(write.relative.parent_path()); !opened) {
        return fail(opened.error());
      }
    }
    writes.push_back(std::move(write));
  }

  // Then each file is read, compared and (in a batch) written on a few threads.
  for_each_item(
      writes.size(),
      [&]() -> ItemWork { return [&](std::size_t i) { prepare_note_write(*folder, record, writes[i], batch); }; },
      kWritesPerThread);

  // Every temporary file written is kept by the folder now, so that a failure below
  // removes them all again.
  for (NoteWrite& write : writes) {
    if (write.staged) folder->keep_staged(write.relative, std::move(*write.staged));
    write.staged.reset();
  }
  // Last, in the document's order again, each failure and each copy kept.
  for (NoteWrite& write : writes) {
    if (!write.outcome) return fail(write.outcome.error());
    const NoteView& note = *write.note;
    if (write.found_edited) {
      if (auto kept = keep_copy(write.title_stem, *write.found_edited, note.title, true); !kept) {
        return fail(kept.error());
      }
    }
    if (write.found_in_place) {
      if (auto kept = keep_copy(write.title_stem, *write.found_in_place, note.title, false); !kept) {
        return fail(kept.error());
      }
    }
    for (const std::filesystem::path& past_cap : write.found_past_cap) {
      if (auto kept = move_aside(write.title_stem, past_cap, note.title); !kept) return fail(kept.error());
    }
    if (!batch) {
      if (auto written = folder->write_file_atomic(write.relative, write.text); !written) {
        return fail(written.error());
      }
    }
    new_files.set(write.id, write.stored);
    new_digests.emplace_back(write.id, std::move(write.digest));
    new_edit_ids.emplace_back(write.id, note.edit_id);
    if (write.old_relative && write.moved) removals.push_back({*write.old_relative, write.relative, write.id});
  }
  const std::size_t written = writes.size();
  std::vector<NoteWrite>().swap(writes);  // the texts kept for a write one by one

  // Every note file must be durable under its new name before the index names it.
  if (auto committed = folder->commit_staged(); !committed) return fail(committed.error());
  if (auto flushed = folder->flush_folders(); !flushed) return fail(flushed.error());
  const Json& files = new_files.json();
  if (auto written = folder->write_file_atomic(
          notebook_index_relative(),
          [&](const file_ops::PieceSink& sink) { return write_index(notebook, files, settings, *sealed, sink); });
      !written) {
    return fail(written.error());
  }
  // And the index durable before any old file goes.
  if (auto flushed = folder->flush_folders(); !flushed) return fail(flushed.error());

  // With every id the record knows still in the document, only the notes written changed
  // it; a keystroke's save then need not build ten thousand entries again.
  if (recorded_ids == record.edit_ids.size()) {
    for (auto& [id, edit_id] : new_edit_ids) {
      record.edit_ids.insert_or_assign(std::move(id), kept_edit_id(edit_id));
    }
  } else {
    record.edit_ids = collect_edit_ids(notebook.notes);
  }
  record.files = new_files.take();
  record.old_copies = folder->take_old_copies();
  if (record.write_every_note) {
    record.write_every_note = false;
    notices.push_back(written_back_notice(at.folder, written));
  }
  for (auto& [id, digest] : new_digests) record.digests[id] = std::move(digest);

  if (!removals.empty()) {
    const PathClaims owners(record.files);
    for (const Removal& removal : removals) {
      // Another note may still name that file, and on a mount that ignores letter case
      // the old name may be the file just written.
      if (!owners.free_for(removal.old_path, removal.id)) continue;
      if (folder->same_file(removal.old_path, removal.new_path)) continue;
      // A leftover file loses nothing. A folder its notes all left (renamed, deleted or
      // emptied) goes with its last file.
      if (folder->remove_file(removal.old_path) && removal.old_path.parent_path() != removal.new_path.parent_path()) {
        folder->remove_empty_folders(removal.old_path.parent_path());
      }
    }
  }
  if (durable) durable(notices);
  return notices;
}

}  // namespace vellumry::vault
