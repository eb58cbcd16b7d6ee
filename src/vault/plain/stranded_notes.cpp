/*
 * Finds Markdown files in the note folders that the index does not name and turns them into notes,
 * then words a notice about the outcome. The candidates are listed and sorted first; each is then
 * read, measured, matched by its header's id against the ids already known, and entered in the
 * notes, the files map and the digests together. A file that is not taken in is either passed over
 * as an old copy, kept aside because it is too long, or named as left. The caller's notes and maps
 * change only once a candidate has passed its checks.
 */
#include "vault/plain/stranded_notes.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <vector>

#include "common/utf8_text.hpp"
#include "crypto/sha256.hpp"
#include "crypto/uuid.hpp"
#include "os/fs_listing.hpp"
#include "vault/notebook/notebook_paths.hpp"
#include "vault/notebook/notebook_view.hpp"
#include "vault/plain/note_file.hpp"

namespace vellumry::vault {
namespace {

bool ends_in_md(std::string_view name) { return ascii_lower(name).ends_with(".md"); }

// The header members the writer puts in a note file; absent ones stay empty.
struct FoundHeader {
  std::optional<std::string> id, title, folder;
};

// Title and folder stand in the header as JSON string literals. Broken JSON or a value of another
// type gives nullopt, so the caller falls back to the file's or folder's name.
std::optional<std::string> json_text(std::string_view literal) {
  auto parsed = parse_json(literal);
  if (!parsed || !parsed->is_string()) return std::nullopt;
  return parsed->get<std::string>();
}

// The header is whatever note_body_of cuts off the front, so equal sizes mean there is none. When
// a key is repeated, its last line wins, even if that line's title or folder cannot be parsed.
FoundHeader header_of(std::string_view text) {
  FoundHeader found;
  const std::string_view body = note_body_of(text);
  if (body.size() == text.size()) return found;  // no header
  std::string_view header = text.substr(0, text.size() - body.size());
  while (!header.empty()) {
    const std::size_t end = header.find('\n');
    std::string_view line = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    // With CRLF line ends the id would otherwise keep a trailing "\r" and match no known id.
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto value_of = [&](std::string_view key) -> std::optional<std::string_view> {
      if (!line.starts_with(key)) return std::nullopt;
      return line.substr(key.size());
    };
    if (auto id = value_of("quorvale-id: ")) found.id = std::string(*id);
    if (auto title = value_of("quorvale-title: ")) found.title = json_text(*title);
    if (auto folder = value_of("quorvale-folder: ")) found.folder = json_text(*folder);
  }
  return found;
}

// "Plan--1a2b3c4d.md" gives "Plan"; "plan.md" gives "plan".
std::string title_from_name(std::string_view name) {
  // Needs a name that passed ends_in_md: three bytes are cut without a check, and a shorter name
  // would make the length wrap around.
  std::string_view stem = name.substr(0, name.size() - 3);
  const std::size_t dashes = stem.rfind("--");
  // Ten is "--" plus eight id characters. In "Plan--1a2b3c4d" the dashes start at 4 of 14, and 14
  // - 4 = 10, so "Plan" remains. A suffix of another length, such as a whole id, stays in the
  // title.
  if (dashes != std::string_view::npos && stem.size() - dashes == 10) stem = stem.substr(0, dashes);
  return std::string(stem);
}

struct Candidate {
  std::string folder_name;
  std::string file_name;
  std::filesystem::path relative() const { return std::filesystem::path(folder_name) / file_name; }
};

// The Markdown files of the note folders, in the order of their paths.
std::vector<Candidate> note_folder_files(const std::filesystem::path& folder) {
  std::vector<Candidate> found;
  auto root = fs_listing::open_folder(folder);
  if (!root) return found;
  auto entries = fs_listing::list_entries(*root);
  if (!entries) return found;
  for (const auto& entry : *entries) {
    // Links are not followed here, since an entry must itself be a folder. A folder that cannot be
    // opened or listed is skipped without a word.
    if (entry.kind != file_ops::FileKind::folder || entry.name.starts_with('.')) continue;
    auto child = fs_listing::open_child_folder(*root, entry.name);
    if (!child) continue;
    auto files = fs_listing::list_entries(*child);
    if (!files) continue;
    for (const auto& file : *files) {
      if (file.kind == file_ops::FileKind::regular && ends_in_md(file.name)) {
        found.push_back({entry.name, file.name});
      }
    }
  }
  // The order decides which files still fit when the notebook fills up, and which of two files
  // with the same header id becomes the note, so it must not depend on how the system lists them.
  std::ranges::sort(found, {}, [](const Candidate& c) { return std::pair(c.folder_name, c.file_name); });
  return found;
}

// Keeps a file too long to be a note in ".quorvale/recovered": false when it could not be.
bool keep_aside(NotebookFolder& notebook, const Candidate& candidate, StrandedNotes& result) {
  const std::filesystem::path relative = candidate.relative();
  auto found = notebook.file_info(relative);
  if (!found) return false;
  // Without this look-up, each load would add another copy of a long file that is still in its
  // place.
  if (auto earlier = notebook.other_name_in(relative, recovered_folder_relative())) {
    result.set_aside.push_back({relative, std::move(*earlier), *found});
    return true;
  }
  auto kept = new_recovered_file_relative(note_file_stem(title_from_name(candidate.file_name)));
  // The file is reported as set aside only after its copy is made and the folders are flushed,
  // because the caller may remove the original on the strength of that report. If any step fails,
  // the file is named as left instead.
  if (!kept || !notebook.keep_copy(relative, *kept) || !notebook.flush_folders()) return false;
  result.set_aside.push_back({relative, std::move(*kept), *found});
  return true;
}

// Names the first few paths and counts the rest.
std::string some_paths_text(const std::vector<std::string>& paths) {
  // Two paths read "a" and "b"; three read "a", "b" and "c". With six, the first five are joined
  // by commas and " and 1 more" follows, as the " and " inside the loop needs the last path to be
  // among those named.
  constexpr std::size_t kNamed = 5;
  std::string text;
  for (std::size_t i = 0; i < paths.size() && i < kNamed; ++i) {
    if (i > 0) text += i + 1 == paths.size() ? " and " : ", ";
    text += "\"" + paths[i] + "\"";
  }
  if (paths.size() > kNamed) text += " and " + std::to_string(paths.size() - kNamed) + " more";
  return text;
}

}  // namespace

StrandedNotes take_in_stranded_notes(NotebookFolder& notebook, const std::filesystem::path& folder, FilesMap& files,
                                     Json& notes, std::unordered_map<std::string, std::string>& digests,
                                     std::int64_t now, std::uint64_t note_file_cap) {
  StrandedNotes result;
  std::vector<Candidate> candidates = note_folder_files(folder);
  if (candidates.empty()) return result;

  // Every file an entry names, also one of a note no longer in the document: its
  // file stays on disk and must not come back as a note.
  std::set<std::filesystem::path> listed;
  for (const auto& entry : files.json().items()) {
    if (!entry.value().is_string()) continue;
    if (auto relative = notebook_relative_path(entry.value().get_ref<const std::string&>())) listed.insert(*relative);
  }
  std::unordered_set<std::string> ids;
  for (const Json& note : notes) {
    if (auto id = string_member(note, "id")) ids.insert(*id);
  }
  // The files map can still name a note that left the document. Its id counts as known, so that
  // another file carrying it in its header is not taken in either.
  for (const auto& entry : files.json().items()) ids.insert(entry.key());

  auto leave = [&](const std::filesystem::path& relative) { result.left.push_back(relative.generic_string()); };
  auto too_long = [&](const Candidate& candidate) {
    if (!keep_aside(notebook, candidate, result)) leave(candidate.relative());
  };
  for (const Candidate& candidate : candidates) {
    const std::filesystem::path relative = candidate.relative();
    if (listed.contains(relative)) continue;
    // Checked for each candidate, since the notes grow in this loop. Once the limit is reached,
    // the remaining unlisted files are named as left.
    if (notes.size() >= kMaxNotes) {
      leave(relative);
      continue;
    }
    auto bytes = notebook.read_file(relative, note_file_cap, relative.generic_string());
    if (!bytes && bytes.error().kind() == ErrorKind::too_large) {
      too_long(candidate);
      continue;
    }
    // An error names the file as left; an answer with neither error nor bytes passes over it
    // silently.
    if (!bytes || !*bytes) {
      if (!bytes) leave(relative);
      continue;
    }
    std::string text = decode_utf8_lossy(**bytes);
    // Frees the raw bytes before the note is built. From here on `body` is a view into `text`,
    // which must stay unchanged until the body is copied.
    bytes->reset();
    const std::string_view body = note_body_of(text);
    // A second limit besides the cap on the file's bytes: it counts UTF-16 units of the body
    // alone, without the header.
    if (utf16_units(body) > kMaxBodyUnits) {
      too_long(candidate);
      continue;
    }
    const FoundHeader header = header_of(text);
    // A file of a note the index has is an older copy of it: one a rename or a move to
    // the trash wrote anew and could not delete yet. The note itself is not lost.
    if (header.id && ids.contains(*header.id)) continue;
    std::string id;
    // A header id that is not a valid note id is replaced by a new one, so a damaged header does
    // not keep the file out.
    if (header.id && is_note_id(*header.id)) {
      id = *header.id;
    } else if (auto fresh = crypto::new_uuid_v4()) {
      id = *fresh;
    } else {
      leave(relative);
      continue;
    }
    // Obtained before anything is entered, so a failure here leaves the notes, the files map and
    // the digests without a half-made note.
    auto edit_id = crypto::new_uuid_v4();
    if (!edit_id) {
      leave(relative);
      continue;
    }
    // A later candidate with the same header id is now passed over, which keeps ids unique among
    // the notes added here.
    ids.insert(id);
    Json note = Json::object();
    note["id"] = id;
    note["editId"] = *edit_id;
    // Only an absent or unparsable title falls back to the file name; an empty title in the header
    // is kept as it is.
    note["title"] = header.title.value_or(decode_utf8_lossy(title_from_name(candidate.file_name)));
    note["folder"] = header.folder.value_or(decode_utf8_lossy(candidate.folder_name));
    note["body"] = std::string(body);
    note["favorite"] = false;
    note["createdAt"] = now;
    note["updatedAt"] = now;
    note["deletedAt"] = nullptr;
    notes.push_back(std::move(note));
    // The note keeps the file it was found in; nothing is renamed or rewritten here.
    files.set(id, Json(stored_path_text(relative)));
    // The digest covers the decoded text with its header, not just the body.
    digests[id] = crypto::sha256_hex(text);
    ++result.taken;
  }
  return result;
}

// Builds up to three sentences, for files added, set aside and left, joined by single spaces.
std::string stranded_notes_notice(const StrandedNotes& found) {
  std::string notice;
  if (found.taken == 1) {
    notice = "1 Markdown file in the notebook folder was not in the notebook yet; it was added as a note.";
  } else if (found.taken > 1) {
    notice = std::to_string(found.taken) +
             " Markdown files in the notebook folder were not in the notebook yet; they were added as notes.";
  }
  if (!found.set_aside.empty()) {
    if (!notice.empty()) notice += ' ';
    const bool one = found.set_aside.size() == 1;
    std::vector<std::string> pairs;
    pairs.reserve(found.set_aside.size());
    for (const SetAsideFile& file : found.set_aside) {
      // some_paths_text puts quotes around each item, so the inner quotes close the first path and
      // open the second: a.md and b.md come out as "a.md" to "b.md".
      pairs.push_back(file.relative.generic_string() + "\" to \"" + file.kept.generic_string());
    }
    notice += std::to_string(found.set_aside.size()) + (one ? " Markdown file" : " Markdown files") +
              " in the notebook folder " + (one ? "was" : "were") + " longer than a note can be, so " +
              (one ? "it was" : "they were") + " not added as " + (one ? "a note" : "notes") +
              " and moved aside: " + some_paths_text(pairs) + ".";
  }
  if (!found.left.empty()) {
    if (!notice.empty()) notice += ' ';
    const bool one = found.left.size() == 1;
    notice += std::to_string(found.left.size()) + (one ? " Markdown file" : " Markdown files") +
              " in the notebook folder could not be added as notes (unreadable, or the notebook is full): " +
              some_paths_text(found.left) + "; " + (one ? "it was" : "they were") + " left as " +
              (one ? "it is." : "they are.");
  }
  return notice;
}

}  // namespace vellumry::vault
