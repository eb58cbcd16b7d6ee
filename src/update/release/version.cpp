/*
 * Parses release versions and manifest times from text that must match a narrow form exactly, and
 * puts versions in order. A comparison parses both texts first and then goes number by number,
 * with the dev number as the last tie-break. The time parser checks the shape of the fields before
 * their ranges and only then counts days, because the arithmetic helpers check nothing themselves.
 */
#include "update/release/version.hpp"

#include <vector>

namespace vellumry::update {
namespace {

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Has no overflow or digit check: callers pass two or four characters that all_digits accepted.
int digits_value(std::string_view text) {
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

bool leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, since it indexes the table; the caller's range test runs first in the
// same condition.
int days_in_month(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 in the proleptic Gregorian calendar (negative before).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // January and February count as the end of the previous year, so a leap day is the last day of
  // its year.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted to round down: January of year 0
  // becomes y = -1 and era -1.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // For 2024-03-01, doy is 0, yoe 24 and doe 8766, so the result is 5 * 146097 + 8766 - 719468 =
  // 19783.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Empty parts are kept: "1..2" gives three parts, and the empty one is then refused by the number
// check.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

std::optional<std::uint32_t> parse_version_number(std::string_view text) {
  // Ten digits at most keep the sum below far inside 64 bits, so the limit can be tested after the
  // loop.
  if (!all_digits(text) || text.size() > 10) return std::nullopt;
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value > 2147483647ULL) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

Result<ReleaseVersion> parse_release_version(std::string_view text) {
  if (text.size() > 64) return fail(kInvalidVersion);
  ReleaseVersion version;
  std::string_view release = text;
  // Everything after the first "-dev." must be one number, so "1.2.3-dev.4-dev.5" fails. Any other
  // suffix stays in the patch part and fails there.
  if (auto cut = text.find("-dev."); cut != std::string_view::npos) {
    release = text.substr(0, cut);
    auto dev = parse_version_number(text.substr(cut + 5));
    if (!dev) return fail(kInvalidVersion);
    version.dev = *dev;
  }
  auto parts = split(release, '.');
  if (parts.size() != 3) return fail(kInvalidVersion);
  auto major = parse_version_number(parts[0]);
  auto minor = parse_version_number(parts[1]);
  auto patch = parse_version_number(parts[2]);
  if (!major || !minor || !patch) return fail(kInvalidVersion);
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

Result<bool> release_version_is_dev(std::string_view text) {
  auto version = parse_release_version(text);
  if (!version) return fail(version.error());
  return version->dev.has_value();
}

Result<std::strong_ordering> compare_versions(std::string_view a, std::string_view b) {
  auto first = parse_release_version(a);
  if (!first) return fail(first.error());
  auto second = parse_release_version(b);
  if (!second) return fail(second.error());
  if (auto c = first->major <=> second->major; c != 0) return c;
  if (auto c = first->minor <=> second->minor; c != 0) return c;
  if (auto c = first->patch <=> second->patch; c != 0) return c;
  // Reached only with equal release numbers: 1.4.0-dev.3 is below 1.4.0-dev.10, and both are below
  // 1.4.0.
  if (first->dev.has_value() != second->dev.has_value()) {
    return first->dev ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  if (!first->dev) return std::strong_ordering::equal;
  return *first->dev <=> *second->dev;
}

std::optional<bool> version_newer(std::string_view a, std::string_view b) {
  auto order = compare_versions(a, b);
  if (!order) return std::nullopt;
  return *order == std::strong_ordering::greater;
}

std::optional<std::int64_t> parse_rfc3339_ms(std::string_view text) {
  // 17 is the length of the shortest form, without seconds; testing it first keeps the fixed
  // positions in range.
  if (text.size() < 17 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text.back() != 'Z') {
    return std::nullopt;
  }
  const auto year_text = text.substr(0, 4), month_text = text.substr(5, 2), day_text = text.substr(8, 2);
  if (!all_digits(year_text) || !all_digits(month_text) || !all_digits(day_text)) return std::nullopt;
  // Takes what lies between the 'T' and the final 'Z'.
  auto fields = split(text.substr(11, text.size() - 12), ':');
  if (fields.size() < 2 || fields.size() > 3) return std::nullopt;
  if (fields[0].size() != 2 || !all_digits(fields[0]) || fields[1].size() != 2 || !all_digits(fields[1])) {
    return std::nullopt;
  }
  int second = 0, millis = 0;
  if (fields.size() == 3) {
    std::string_view seconds = fields[2];
    std::string_view fraction;
    if (auto dot = seconds.find('.'); dot != std::string_view::npos) {
      fraction = seconds.substr(dot + 1);
      seconds = seconds.substr(0, dot);
      if (!all_digits(fraction)) return std::nullopt;
    }
    if (seconds.size() != 2 || !all_digits(seconds)) return std::nullopt;
    second = digits_value(seconds);
    // Digits past the third are cut off, not rounded, and missing ones count as zero: ".5" gives
    // 500 and ".1239" gives 123.
    for (std::size_t i = 0; i < 3; ++i) millis = millis * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  }
  const int year = digits_value(year_text), month = digits_value(month_text), day = digits_value(day_text);
  const int hour = digits_value(fields[0]), minute = digits_value(fields[1]);
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
  // A leap second written as 60 is refused.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const std::int64_t days = days_from_civil(year, month, day);
  return days * 86'400'000 + hour * 3'600'000LL + minute * 60'000LL + second * 1000LL + millis;
}

}  // namespace vellumry::update
