/*
 * Changes the white space of JSON text in one pass from left to right. One routine serves both
 * public functions: it hands each piece to a sink that appends it to a string or only adds up its
 * length, so the measured length matches what would be written. The text must be valid JSON,
 * because every closing bracket, comma and colon is laid out by the entry its array or object left
 * on a stack.
 */
#include "common/pretty_json_text.hpp"

#include <algorithm>
#include <vector>

#include "common/json.hpp"
#include "common/json_scan.hpp"

namespace vellumry {
namespace {

// The end of a number or of true, false or null.
std::size_t word_end(std::string_view text, std::size_t at) {
  while (at < text.size() && !is_json_space(text[at]) && text[at] != ',' && text[at] != ']' && text[at] != '}') ++at;
  return at;
}

// Writes to a string, or only counts.
class Out {
 public:
  // A null `out` makes this a counter.
  explicit Out(std::string* out) : out_(out) {}
  void put(std::string_view piece) {
    if (out_) out_->append(piece);
    length_ += piece.size();
  }
  void blanks(std::size_t count) {
    if (out_) out_->append(count, ' ');
    length_ += count;
  }
  std::size_t length() const { return length_; }

 private:
  std::string* out_;
  std::size_t length_ = 0;
};

void lay_out(Out& out, std::string_view text, std::size_t depth) {
  // For each open array or object: whether it is laid out over lines (it stands less
  // than kPrettyIndentDepth levels deep), and its depth.
  struct Open {
    bool pretty;
    std::size_t depth;
  };
  std::vector<Open> open;
  std::size_t at = skip_json_space(text, 0);
  while (at < text.size()) {
    const char c = text[at];
    switch (c) {
      case '{':
      case '[': {
        const char close = c == '{' ? '}' : ']';
        const std::size_t next = skip_json_space(text, at + 1);
        // An empty array or object stays on one line at any depth and never enters the stack.
        if (next < text.size() && text[next] == close) {
          out.put(c == '{' ? "{}" : "[]");
          at = next + 1;
          break;
        }
        const bool pretty = depth < kPrettyIndentDepth;
        out.put(std::string_view(&c, 1));
        if (pretty) {
          out.put("\n");
          out.blanks(2 * (depth + 1));
        }
        // The container's own depth is kept: at depth 1 its members are indented by 4 blanks and
        // its closing bracket by 2.
        open.push_back({pretty, depth});
        ++depth;
        at = next;
        break;
      }
      case '}':
      case ']': {
        const Open closed = open.back();
        open.pop_back();
        depth = closed.depth;
        if (closed.pretty) {
          out.put("\n");
          out.blanks(2 * depth);
        }
        out.put(std::string_view(&c, 1));
        ++at;
        break;
      }
      case ',':
        if (open.back().pretty) {
          out.put(",\n");
          out.blanks(2 * (open.back().depth + 1));
        } else {
          out.put(",");
        }
        at = skip_json_space(text, at + 1);
        break;
      case ':':
        out.put(open.back().pretty ? ": " : ":");
        at = skip_json_space(text, at + 1);
        break;
      case '"': {
        // An unclosed string gives npos, which the minimum turns into the end of the text.
        const std::size_t end = std::min(json_string_end(text, at), text.size());
        out.put(text.substr(at, end - at));
        at = end;
        break;
      }
      default: {
        if (is_json_space(c)) {
          ++at;
          break;
        }
        // White space and the characters that end a word were dealt with above, so this takes at
        // least one character and the loop moves on.
        const std::size_t end = word_end(text, at);
        out.put(text.substr(at, end - at));
        at = end;
      }
    }
  }
}

}  // namespace

void append_pretty_json_text(std::string& out, std::string_view text, std::size_t depth) {
  Out to(&out);
  lay_out(to, text, depth);
}

std::size_t pretty_json_text_length(std::string_view text, std::size_t depth) {
  Out counter(nullptr);
  lay_out(counter, text, depth);
  return counter.length();
}

}  // namespace vellumry
