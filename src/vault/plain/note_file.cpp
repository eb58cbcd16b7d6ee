/*
 * Turns a note's title, folder and fields into a file name and Markdown text, and gets the body
 * back out of such text. Names go through note_file_stem, which replaces characters, trims, cuts
 * and then sidesteps reserved names, in that order. render_note_file writes the header that
 * note_body_of strips, so the two must change together. Nothing here touches the disk or keeps
 * state between calls.
 */
#include "vault/plain/note_file.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/utf8_text.hpp"

namespace vellumry::vault {
namespace {

bool is_reserved_device_name(std::string_view stem) {
  // Only the part before the first dot counts, so "NUL.txt" is reserved too, while "com10" is not.
  const std::string base = ascii_lower(stem.substr(0, stem.find('.')));
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' && base[3] <= '9';
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void civil_from_days(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  // Counts from 0000-03-01, so that a leap day ends its year. Day 0 becomes 719468: era 4, doe
  // 135080, yoe 369, doy 306, mp 10, which gives 1970-01-01.
  days += 719468;
  // Subtracting 146096 first makes the division round down for negative days, which keeps doe
  // within 0 to 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '\\' ||
        c == '|') {
      c = '-';
    }
  }
  return out;
}

std::string note_file_stem(std::string_view text, std::size_t max_bytes) {
  std::string stem = sanitize_file_name(text);
  while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
  std::size_t units = 0;
  std::size_t end = 0;
  while (end < stem.size()) {
    const auto lead = static_cast<unsigned char>(stem[end]);
    const std::size_t length = std::min(utf8_sequence_length(lead), stem.size() - end);
    const std::size_t char_units = lead >= 0xF0 ? 2 : 1;
    // Stops before a character that would pass either limit, so none is split: of three-byte
    // characters, 53 fit in 160 bytes.
    if (units + char_units > 100 || end + length > max_bytes) break;
    units += char_units;
    end += length;
  }
  stem.resize(end);
  if (stem.empty()) stem = "Untitled";
  if (is_reserved_device_name(stem)) stem.insert(0, "_");
  return stem;
}

std::string note_folder_stem(std::string_view folder) {
  std::string stem = note_file_stem(folder, kFolderStemMaxBytes);
  if (!stem.starts_with('.')) return stem;
  // The "_" goes before the original text and the stem is made again, so the result still keeps
  // the byte limit.
  return note_file_stem("_" + std::string(folder), kFolderStemMaxBytes);
}

std::string json_string_literal(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string favorite_text(const Json* favorite) {
  if (!favorite) return "undefined";
  if (favorite->is_string()) {
    const auto& text = favorite->get_ref<const std::string&>();
    if (text.find_first_of("\r\n") == std::string::npos) return text;
    return json_string_literal(text);
  }
  return compact_json(*favorite);
}

std::optional<std::string> format_created_date(const Json* created_at) {
  if (!created_at || !created_at->is_number()) return std::nullopt;
  const double value = created_at->get<double>();
  // Must come before the cast: converting NaN or an out-of-range value to an integer is undefined.
  if (!std::isfinite(value) || std::fabs(value) > 8.64e15) return std::nullopt;
  const auto ms = static_cast<std::int64_t>(std::trunc(value));
  constexpr std::int64_t kDay = 86400000;
  std::int64_t days = ms / kDay;
  std::int64_t in_day = ms % kDay;
  // C++ division truncates towards zero. For -1 ms, in_day goes from -1 to 86399999 and days from
  // 0 to -1: 1969-12-31T23:59:59.999Z.
  if (in_day < 0) {
    in_day += kDay;
    days -= 1;
  }
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  civil_from_days(days, year, month, day);
  char year_text[32];
  if (year < 0) {
    std::snprintf(year_text, sizeof year_text, "-%03lld", static_cast<long long>(-year));
  } else {
    std::snprintf(year_text, sizeof year_text, "%04lld", static_cast<long long>(year));
  }
  char rest[64];
  std::snprintf(rest, sizeof rest, "-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", month, day,
                static_cast<long long>(in_day / 3600000), static_cast<long long>(in_day / 60000 % 60),
                static_cast<long long>(in_day / 1000 % 60), static_cast<long long>(in_day % 1000));
  return std::string(year_text) + rest;
}

std::string render_note_file(const NoteHeader& header, std::string_view body) {
  std::string text;
  text.reserve(body.size() + header.title.size() + header.folder.size() + 160);
  text += "---\nquorvale-id: ";
  text += header.id;
  text += "\nquorvale-title: ";
  // Quoting keeps a line break in the title from starting a "---" line that would end the header
  // early.
  text += json_string_literal(header.title);
  text += "\nquorvale-folder: ";
  text += json_string_literal(header.folder);
  text += "\nfavorite: ";
  text += favorite_text(header.favorite);
  text += "\ncreated: ";
  text += header.created;
  text += "\n---\n\n";
  text += body;
  return text;
}

std::string_view note_body_of(std::string_view text) {
  // Editors that mark UTF-8 with a byte-order mark put it before the front matter; it is
  // no part of the note, and the program's own writes never add one.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t open = 0;
  if (text.starts_with("---\n")) {
    open = 4;
  } else if (text.starts_with("---\r\n")) {
    open = 5;
  } else {
    return text;
  }
  // The closing line is the first line after the opening one that begins with "---".
  const std::size_t close = text.find("\n---", open - 1);
  if (close == std::string_view::npos) return text;
  // For "---\na\n---\n\nHi", close is 5 and rest 9; the two skips below move it to 11, the start
  // of "Hi".
  std::size_t rest = close + 4;
  auto skip_line_break = [&] {
    if (text.substr(rest).starts_with("\r\n")) {
      rest += 2;
      return true;
    }
    if (text.substr(rest).starts_with("\n")) {
      rest += 1;
      return true;
    }
    return false;
  };
  // At most two breaks go, the closing line's own and the empty line after it, so a body's own
  // leading blank lines survive.
  if (skip_line_break()) skip_line_break();
  return text.substr(rest);
}

}  // namespace vellumry::vault
