/*
 * Turns a folder of assets into the text of a C++ source file that holds them Brotli-compressed,
 * with a hash index to find them by key. generate_table_source runs the steps: collect lists the
 * files in key order, equal contents are merged into one body, threads compress the bodies,
 * build_key_index places the keys, and the text is put together last. Slots and entries are tied
 * only by position, so the order of the files must not change in between. Errors travel back as a
 * failed Result, before any source text is handed out. depfile_text is a separate step that writes
 * a list of inputs as a make rule.
 */
#include "embed.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "assets/asset_index.hpp"

namespace vellumry::embed {
namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Looks for the dot only after the last slash, so "/a.b/README" has no extension. A leading dot
// does not count either: ".env" gives an empty string, while "x.tar.GZ" gives "gz".
std::string extension_of(std::string_view file_name) {
  const auto slash = file_name.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const auto dot = base.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return lower(base.substr(dot + 1));
}

bool is_script(std::string_view key) {
  const std::string ext = extension_of(key);
  return ext == "js" || ext == "mjs";
}

// Compares by prefix because many types carry "; charset=utf-8" behind them. The mode only tunes
// the encoder; the compressed data decodes the same way whichever is chosen.
BrotliEncoderMode brotli_mode_for(std::string_view mime_type) {
  if (mime_type.starts_with("font/")) return BROTLI_MODE_FONT;
  if (mime_type.starts_with("text/") || mime_type.starts_with("application/json") ||
      mime_type.starts_with("application/manifest+json") || mime_type.starts_with("image/svg+xml")) {
    return BROTLI_MODE_TEXT;
  }
  return BROTLI_MODE_GENERIC;
}

// The error texts are only the end of a sentence: the caller puts the asset's path in front and
// the full stop behind.
Result<std::string> brotli_compress(std::string_view bytes, BrotliEncoderMode mode, int quality) {
  // Zero means that the bound does not fit in size_t. The encoder takes capacity as the room
  // available and leaves the number of bytes written in it, hence the resize afterwards.
  std::size_t capacity = BrotliEncoderMaxCompressedSize(bytes.size());
  if (capacity == 0) return fail("is too large to compress");
  std::string out(capacity, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, mode, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &capacity,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return fail("could not be compressed");
  }
  out.resize(capacity);
  return out;
}

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("Cannot open " + path.string() + " for reading.");
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Reaching the end of the file does not set badbit, so an empty file is read as an empty string
  // and only a real read failure ends here.
  if (in.bad()) return fail("Cannot read " + path.string() + ".");
  return bytes;
}

struct SourceFile {
  std::string key;
  fs::path path;
};

// Walks the folder without following links; anything but regular files and folders is refused,
// so that a link cannot silently drop or pull in a file.
Result<std::vector<SourceFile>> collect(const fs::path& root, std::vector<fs::path>& folders) {
  std::error_code ec;
  if (!fs::is_directory(root, ec))
    return fail("The asset folder " + root.string() + " does not exist or is not a folder.");
  std::vector<SourceFile> files;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  if (ec) return fail("Cannot list the asset folder " + root.string() + ": " + ec.message() + ".");
  // The folders are reported along with the files because adding or removing a file changes its
  // folder's timestamp, which lets a build notice it.
  folders.push_back(root);
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fail("Cannot list the asset folder " + root.string() + ": " + ec.message() + ".");
    const fs::path& path = it->path();
    // symlink_status describes the link itself; status would describe its target, and the test for
    // links could never succeed.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) return fail("Cannot inspect " + path.string() + ": " + ec.message() + ".");
    if (fs::is_symlink(status)) {
      return fail(path.string() + " is a symbolic link; the asset folder must hold only files and folders.");
    }
    if (fs::is_directory(status)) {
      folders.push_back(path);
    } else if (fs::is_regular_file(status)) {
      files.push_back({"/" + path.lexically_relative(root).generic_string(), path});
    } else {
      return fail(path.string() + " is neither a file nor a folder; it cannot be embedded.");
    }
  }
  if (files.empty()) return fail("The asset folder " + root.string() + " holds no files.");
  // Directory order is unspecified. Sorting makes the numbering, and so the generated text, the
  // same for the same files.
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
  return files;
}

// The name is pasted into the generated source as it stands, so anything beyond ASCII-style
// letters, digits and underscores is turned away.
bool is_identifier(std::string_view name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A C++ string literal, split over lines. Octal escapes always take three digits, so a digit
// that follows one is never read as part of it; '?' is escaped so no trigraph warning fires.
void append_literal(std::string& out, std::string_view bytes, std::string_view indent) {
  constexpr std::size_t kLineWidth = 100;
  std::string line;
  const auto flush = [&] {
    out += indent;
    out += '"';
    out += line;
    out += "\"\n";
    line.clear();
  };
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"' && c != '?') {
      line += static_cast<char>(c);
    } else {
      line += '\\';
      // Three octal digits, highest first: 0xE9 is 233, which gives 3, 5 and 1, written as \351.
      line += static_cast<char>('0' + ((c >> 6) & 7));
      line += static_cast<char>('0' + ((c >> 3) & 7));
      line += static_cast<char>('0' + (c & 7));
    }
    // Checked only after a whole character or escape, so an escape is never split. A line of 99
    // characters that takes an escape ends at 103.
    if (line.size() >= kLineWidth) flush();
  }
  // Empty input still yields a pair of quotation marks, since the declaration around it needs an
  // initialiser.
  if (!line.empty() || bytes.empty()) flush();
}

std::string literal(std::string_view bytes) {
  std::string out;
  append_literal(out, bytes, "");
  out.pop_back();  // the newline
  return out;
}

// The length is that of the raw text, not of its escaped form, and is given explicitly so that a
// zero byte would not end the view early.
std::string string_view_expr(std::string_view text) {
  return "std::string_view(" + literal(text) + ", " + std::to_string(text.size()) + ")";
}

void append_u32_list(std::string& out, std::span<const std::uint32_t> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += (i % 12 == 0) ? "\n    " : " ";
    out += std::to_string(values[i]);
    out += ',';
  }
  out += '\n';
}

}  // namespace

std::string_view mime_type_for(std::string_view file_name) {
  static const std::map<std::string, std::string_view, std::less<>> kTypes = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"png", "image/png"},
      {"json", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"txt", "text/plain; charset=utf-8"},
      {"md", "text/markdown; charset=utf-8"},
      {"ttf", "font/ttf"},
      {"woff2", "font/woff2"},
  };
  const auto found = kTypes.find(extension_of(file_name));
  return found == kTypes.end() ? std::string_view("application/octet-stream") : found->second;
}

// Returns a source expression for a Content-Security-Policy, with the single quotes that belong to
// it. A SHA-256 digest of 32 bytes becomes 44 base64 characters; the extra byte in the buffer is
// for the terminating zero that EVP_EncodeBlock writes but does not count.
std::string csp_sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr);
  unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int encoded_size = EVP_EncodeBlock(encoded, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(encoded_size)) + "'";
}

// Builds a two-step perfect hash. A key's bucket supplies a seed, and hashing the key with that
// seed, modulo the number of slots, gives a slot that no other key has. A slot holds the key's
// position in keys, so whatever is looked up through it must keep that order.
Result<KeyIndex> build_key_index(std::span<const std::string> keys) {
  const std::size_t n = keys.size();
  if (n == 0) return fail("An asset index needs at least one key.");
  if (n >= assets::kEmptySlot) return fail("There are too many assets for one index.");
  {
    // Equal keys hash alike under every seed, so no table size could separate them and the search
    // below would never end.
    std::vector<std::string_view> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      return fail("The asset key " + std::string(*std::adjacent_find(sorted.begin(), sorted.end())) +
                  " appears twice.");
    }
  }
  constexpr std::uint32_t kMaxSeed = 1u << 20;
  // Two keys to a bucket on average, rounded up: 5 keys get 3 buckets, and a single key still gets
  // one.
  const std::size_t bucket_count = (n + 1) / 2;
  std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
  for (std::uint32_t i = 0; i < n; ++i) buckets[assets::key_bucket(keys[i], bucket_count)].push_back(i);
  std::vector<std::size_t> order(bucket_count);
  for (std::size_t b = 0; b < bucket_count; ++b) order[b] = b;
  // Crowded buckets first, while most slots are still free.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  // Start minimal (one slot per key); should a bucket find no seed, retry with some room.
  for (std::size_t slot_count = n;; slot_count += n / 8 + 1) {
    // Each size starts with fresh tables, because a new modulus moves the slots found before.
    // Buckets without keys keep the seed 1.
    KeyIndex index{std::vector<std::uint32_t>(bucket_count, 1),
                   std::vector<std::uint32_t>(slot_count, assets::kEmptySlot)};
    bool placed_all = true;
    std::vector<std::size_t> taken;
    for (const std::size_t b : order) {
      if (buckets[b].empty()) continue;
      bool placed = false;
      for (std::uint32_t seed = 1; seed <= kMaxSeed && !placed; ++seed) {
        taken.clear();
        bool fits = true;
        for (const std::uint32_t key : buckets[b]) {
          const std::size_t slot = static_cast<std::size_t>(assets::key_hash(keys[key], seed) % slot_count);
          // taken holds this bucket's own choices, which are not in the table yet, so both have to
          // be searched for a clash.
          if (index.slots[slot] != assets::kEmptySlot || std::find(taken.begin(), taken.end(), slot) != taken.end()) {
            fits = false;
            break;
          }
          taken.push_back(slot);
        }
        if (!fits) continue;
        // Written only once the whole bucket fits, so a seed that failed leaves nothing behind.
        // taken was filled in the bucket's order, which pairs slot k with key k.
        for (std::size_t k = 0; k < taken.size(); ++k) index.slots[taken[k]] = buckets[b][k];
        index.bucket_seeds[b] = seed;
        placed = true;
      }
      if (!placed) {
        placed_all = false;
        break;
      }
    }
    if (placed_all) return index;
  }
}

Result<Generated> generate_table_source(const fs::path& folder, const Options& options) {
  if (!is_identifier(options.function_name)) {
    return fail("\"" + options.function_name + "\" is not a valid C++ function name.");
  }
  if (options.quality < BROTLI_MIN_QUALITY || options.quality > BROTLI_MAX_QUALITY) {
    return fail("The compression quality " + std::to_string(options.quality) + " is not between " +
                std::to_string(BROTLI_MIN_QUALITY) + " and " + std::to_string(BROTLI_MAX_QUALITY) + ".");
  }
  fs::path root = folder.lexically_normal();
  // A path such as "web/" normalises to one with an empty last part; its parent is "web". The root
  // of the file system has no such shorter form and is kept.
  if (!root.has_filename() && root.has_parent_path() && root != root.root_path()) root = root.parent_path();

  Generated generated;
  std::vector<fs::path> folders;
  auto files = collect(root, folders);
  if (!files) return fail(files.error());

  // Identical contents share one body; bodies are numbered in key order.
  struct Body {
    std::string raw;
    std::string compressed;
    BrotliEncoderMode mode;
  };
  std::vector<Body> bodies;
  std::map<std::string, std::size_t, std::less<>> body_by_content;
  std::vector<std::size_t> body_of(files->size());
  std::vector<std::string> script_hashes;
  for (std::size_t i = 0; i < files->size(); ++i) {
    const SourceFile& file = (*files)[i];
    auto bytes = read_file(file.path);
    if (!bytes) return fail(bytes.error());
    // The hash covers the uncompressed script, and it has to be taken before bytes is moved into
    // the body below.
    if (is_script(file.key)) script_hashes.push_back(csp_sha256(*bytes));
    // The number offered is the index the body will get if its content is new; otherwise found
    // holds the number of the earlier one. The map keeps its own copy of the content, so bytes may
    // then be moved. A shared body takes its mode from the first file in key order.
    auto [found, inserted] = body_by_content.try_emplace(*bytes, bodies.size());
    if (inserted) bodies.push_back({std::move(*bytes), {}, brotli_mode_for(mime_type_for(file.key))});
    body_of[i] = found->second;
  }

  // Quality 11 is slow; bodies are independent, so compress them side by side.
  std::vector<std::optional<std::string>> errors(bodies.size());
  {
    // The counter hands each body to exactly one worker. Workers write only to the elements of
    // their own body, and neither vector changes size meanwhile, so no lock is needed.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t b; (b = next.fetch_add(1)) < bodies.size();) {
        auto compressed = brotli_compress(bodies[b].raw, bodies[b].mode, options.quality);
        if (compressed)
          bodies[b].compressed = std::move(*compressed);
        else
          errors[b] = compressed.error();
      }
    };
    // hardware_concurrency may return 0, which is raised to 1. The upper bound is at least 1 as
    // well, because collect refuses a folder without files.
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, bodies.size());
    std::vector<std::jthread> threads;
    // Counts from 1 because this thread works too. The jthreads join at the end of the block,
    // before errors is read.
    for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
    work();
  }
  // Going by body number and then by key order names the same asset whichever thread failed first.
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    if (!errors[b]) continue;
    for (std::size_t i = 0; i < files->size(); ++i) {
      if (body_of[i] == b) return fail("The asset " + (*files)[i].path.string() + " " + *errors[b] + ".");
    }
  }

  std::vector<std::string> keys;
  for (const SourceFile& file : *files) keys.push_back(file.key);
  auto index = build_key_index(keys);
  if (!index) return fail(index.error());

  std::string& out = generated.source;
  out += "// Generated by vellumry_embed_assets; rebuild instead of editing.\n";
  out += "#include <array>\n#include <cstdint>\n#include <string_view>\n\n#include \"assets/asset_table.hpp\"\n\n";
  out += "namespace vellumry::assets {\n";
  if (options.function_name != "embedded_assets") out += "\nconst AssetTable& " + options.function_name + "();\n";
  out += "\nnamespace {\n";
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    out += "\nconstexpr unsigned char body_" + std::to_string(b) + "[] =\n";
    append_literal(out, bodies[b].compressed, "    ");
    // append_literal ends with a newline; the semicolon takes its place and the newline is added
    // again.
    out.back() = ';';
    out += '\n';
  }
  out += "\nconstexpr std::array<EmbeddedAsset, " + std::to_string(files->size()) + "> entries{{\n";
  for (std::size_t i = 0; i < files->size(); ++i) {
    const Body& body = bodies[body_of[i]];
    // The compressed size is written out because the array is one byte longer than the data: a
    // string literal adds a terminating zero.
    out += "    {" + string_view_expr((*files)[i].key) + ", " + string_view_expr(mime_type_for((*files)[i].key)) +
           ", body_" + std::to_string(body_of[i]) + ", " + std::to_string(body.compressed.size()) + ", " +
           std::to_string(body.raw.size()) + "},\n";
  }
  out += "}};\n";
  out += "\nconstexpr std::array<std::uint32_t, " + std::to_string(index->bucket_seeds.size()) + "> bucket_seeds{";
  append_u32_list(out, index->bucket_seeds);
  out += "};\n";
  out += "\nconstexpr std::array<std::uint32_t, " + std::to_string(index->slots.size()) + "> slots{";
  append_u32_list(out, index->slots);
  out += "};\n";
  out += "\nconstexpr std::array<std::string_view, " + std::to_string(script_hashes.size()) + "> script_hashes{{\n";
  for (const std::string& hash : script_hashes) out += "    " + string_view_expr(hash) + ",\n";
  out += "}};\n";
  out += "\n}  // namespace\n";
  out += "\nconst AssetTable& " + options.function_name + "() {\n";
  out += "  static constexpr AssetTable table(entries, bucket_seeds, slots, script_hashes);\n";
  out += "  return table;\n}\n";
  out += "\n}  // namespace vellumry::assets\n";

  // Sorted for the same reason as the files, so that the list of inputs does not depend on
  // directory order.
  std::sort(folders.begin(), folders.end());
  generated.inputs = std::move(folders);
  for (const SourceFile& file : *files) generated.inputs.push_back(file.path);
  return generated;
}

std::string depfile_text(const fs::path& output, std::span<const fs::path> inputs) {
  const auto escape = [](const fs::path& path) {
    std::string out;
    for (const char c : fs::absolute(path).lexically_normal().string()) {
      if (c == ' ' || c == '#' || c == '\\') out += '\\';
      if (c == '$') out += '$';
      out += c;
    }
    return out;
  };
  std::string text = escape(output) + ":";
  for (const fs::path& input : inputs) text += " \\\n  " + escape(input);
  text += '\n';
  return text;
}

}  // namespace vellumry::embed
