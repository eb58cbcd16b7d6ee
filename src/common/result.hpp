#pragma once
// The one shape of every fallible operation: a value, or an error. An error is the
// sentence the user reads and a kind for the few callers that act on which failure it
// was. Most code only words a sentence (`fail("...")`, kind general) or passes an error
// on (`fail(r.error())`, kind kept); code branches on `kind()`, never on the sentence.
#include <expected>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vellumry {

// Only the failures some caller tells apart; every other error is `general`.
enum class ErrorKind {
  general,
  not_found,       // the file, or the feed's document, does not exist
  too_large,       // more than the reader or the receiver was given room for
  not_regular,     // a folder, a link or a special file where a regular file was asked for
  invalid,         // present, but not the document it should be
  outside_folder,  // the path leads out of the folder it must stay in
  unreachable,     // no answer came over the network, or it broke off
  not_genuine,     // a signature that does not verify against the keys trusted
};

class Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}
  Error(ErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  ErrorKind kind() const { return kind_; }
  // The sentence for the user.
  const std::string& text() const { return text_; }

  // Code that shows or rewords the sentence takes it as it is.
  operator const std::string&() const { return text_; }

  friend bool operator==(const Error&, const Error&) = default;
  friend bool operator==(const Error& error, const std::string& text) { return error.text_ == text; }
  friend bool operator==(const Error& error, const char* text) { return error.text_ == text; }
  friend bool operator==(const Error& error, std::string_view text) { return error.text_ == text; }
  friend std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.text_; }

  // A sentence built around an error is a new sentence, of kind general.
  friend std::string operator+(const std::string& before, const Error& error) { return before + error.text_; }
  friend std::string operator+(const char* before, const Error& error) { return before + error.text_; }
  friend std::string operator+(const Error& error, const std::string& after) { return error.text_ + after; }
  friend std::string operator+(const Error& error, const char* after) { return error.text_ + after; }

 private:
  ErrorKind kind_ = ErrorKind::general;
  std::string text_;
};

template <typename T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected<Error>(std::move(text)); }

inline std::unexpected<Error> fail(ErrorKind kind, std::string text) {
  return std::unexpected<Error>(std::in_place, kind, std::move(text));
}

// Passes an error on, its kind included.
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace vellumry
