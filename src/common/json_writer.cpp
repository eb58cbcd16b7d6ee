#include "common/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/utf8_text.hpp"

namespace vellumry {
namespace {

// Where the text goes. Each writer below is instantiated per sink, so a write is an
// inline copy rather than a virtual call.
struct CountSink {
  std::size_t count = 0;
  void put(const char*, std::size_t length) { count += length; }
  void put(char) { ++count; }
};

struct BufferSink {
  char* at;
  char* end;
  void put(const char* bytes, std::size_t length) {
    length = std::min(length, static_cast<std::size_t>(end - at));
    std::memcpy(at, bytes, length);
    at += length;
  }
  void put(char c) {
    if (at != end) *at++ = c;
  }
};

// A byte the writer cannot copy as it stands: a control character, a quote or a
// backslash (escaped), or the start of a multi-byte sequence (checked as UTF-8).
inline bool needs_care(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

// The first byte at or after `i` that needs care, or `n`.
inline std::size_t plain_run_end(const unsigned char* s, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    // A signed comparison: bytes from 0x80 are negative, so "below a space" takes in
    // the controls and every non-ASCII byte at once.
    const __m128i care =
        _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    const int mask = _mm_movemask_epi8(care);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < n && !needs_care(s[i])) ++i;
  return i;
}

template <typename Sink>
void write_escape(Sink& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out.put("\\\"", 2); return;
    case '\\': out.put("\\\\", 2); return;
    case '\b': out.put("\\b", 2); return;
    case '\f': out.put("\\f", 2); return;
    case '\n': out.put("\\n", 2); return;
    case '\r': out.put("\\r", 2); return;
    case '\t': out.put("\\t", 2); return;
    default: {
      const char text[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      out.put(text, 6);
    }
  }
}

template <typename Sink>
void write_string(Sink& out, std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  out.put('"');
  std::size_t run = 0;  // start of the bytes not yet written, all to be copied as they stand
  std::size_t i = 0;
  while ((i = plain_run_end(s, i, n)) < n) {
    if (s[i] >= 0x80) {
      // An invalid sequence becomes one U+FFFD, and the text resumes where nlohmann's
      // decoder resumes: after the sequence's maximal valid prefix.
      const long length = utf8_sequence_at(text, i);
      if (length > 0) {
        i += static_cast<std::size_t>(length);
        continue;
      }
      out.put(text.data() + run, i - run);
      out.put("\xEF\xBF\xBD", 3);
      i += static_cast<std::size_t>(-length);
    } else {
      out.put(text.data() + run, i - run);
      write_escape(out, s[i]);
      ++i;
    }
    run = i;
  }
  out.put(text.data() + run, n - run);
  out.put('"');
}

template <typename Sink>
void write_value(Sink& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      const auto& members = value.get_ref<const Json::object_t&>();
      out.put('{');
      bool first = true;
      for (const auto& [key, member] : members) {
        if (!first) out.put(',');
        first = false;
        write_string(out, key);
        out.put(':');
        write_value(out, member);
      }
      out.put('}');
      return;
    }
    case Json::value_t::array: {
      const auto& elements = value.get_ref<const Json::array_t&>();
      out.put('[');
      bool first = true;
      for (const Json& element : elements) {
        if (!first) out.put(',');
        first = false;
        write_value(out, element);
      }
      out.put(']');
      return;
    }
    case Json::value_t::string: write_string(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::null: out.put("null", 4); return;
    case Json::value_t::boolean:
      if (value.get<bool>()) {
        out.put("true", 4);
      } else {
        out.put("false", 5);
      }
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      char digits[24];
      const auto end = value.is_number_unsigned()
                           ? std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>()).ptr
                           : std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>()).ptr;
      out.put(digits, static_cast<std::size_t>(end - digits));
      return;
    }
    case Json::value_t::number_float: {
      const double number = value.get<double>();
      if (!std::isfinite(number)) {
        out.put("null", 4);
        return;
      }
      // nlohmann's own shortest form, so that floats read back as they were written.
      char digits[64];
      const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, number);
      out.put(digits, static_cast<std::size_t>(end - digits));
      return;
    }
    default: {
      // Binary values and the reader's discarded marker: never in the program's documents.
      const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
      out.put(text.data(), text.size());
    }
  }
}

}  // namespace

std::size_t compact_json_length(const Json& value) {
  CountSink counter;
  write_value(counter, value);
  return counter.count;
}

std::size_t write_compact_json_text(const Json& value, char* out, std::size_t size) {
  BufferSink sink{out, out + size};
  write_value(sink, value);
  return static_cast<std::size_t>(sink.at - out);
}

void append_compact_json(std::string& out, const Json& value) {
  const std::size_t before = out.size();
  const std::size_t length = compact_json_length(value);
  // The size is answered from our own figures: GCC 12 hands the operation the grown
  // capacity rather than the size asked for.
  out.resize_and_overwrite(before + length, [&](char* data, std::size_t) {
    return before + write_compact_json_text(value, data + before, length);
  });
}

void append_json_string(std::string& out, std::string_view text) {
  CountSink counter;
  write_string(counter, text);
  const std::size_t before = out.size();
  out.resize_and_overwrite(before + counter.count, [&](char* data, std::size_t) {
    BufferSink sink{data + before, data + before + counter.count};
    write_string(sink, text);
    return static_cast<std::size_t>(sink.at - data);
  });
}

}  // namespace vellumry
