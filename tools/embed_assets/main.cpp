// vellumry_embed_assets [--function NAME] [--depfile FILE] [--quality 0-11] FOLDER OUTPUT.cpp
// Writes the C++ source of an AssetTable over every file in FOLDER (see embed.hpp).
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "embed.hpp"

namespace {
namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: vellumry_embed_assets [--function NAME] [--depfile FILE] [--quality 0-11] FOLDER OUTPUT.cpp\n";

// Written beside the target and renamed over it, so an interrupted build never leaves half a source.
bool write_file(const fs::path& path, const std::string& text) {
  std::error_code ec;
  // An error here is not checked: if the folder can't be made, opening the temporary fails and is
  // reported below.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  // The process id gives builds running at once separate temporaries: "out/a.cpp" in process 412
  // goes through "out/a.cpp.412.tmp".
  const fs::path temporary = path.string() + "." + std::to_string(::getpid()) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a full disk shows in the stream's state before the rename
    // rather than being lost in the destructor.
    out.close();
    if (!out) {
      std::cerr << "vellumry_embed_assets: cannot write " << temporary.string() << ".\n";
      fs::remove(temporary, ec);
      return false;
    }
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    std::cerr << "vellumry_embed_assets: cannot replace " << path.string() << ": " << ec.message() << ".\n";
    // This reuses `ec`, so the rename's message has to be printed first.
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  vellumry::embed::Options options;
  std::string depfile;
  std::string positional[2];
  int positional_count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option given last, without its value, fails the `i + 1` test and, as it starts with "--",
    // ends at the usage text.
    if ((arg == "--function" || arg == "--depfile") && i + 1 < argc) {
      (arg == "--function" ? options.function_name : depfile) = argv[++i];
    } else if (arg == "--quality" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.quality);
      // The whole value must be digits: "9x" parses as 9 but stops at the "x", so `end` falls
      // short and it is refused.
      if (error != std::errc() || end != value.data() + value.size()) {
        std::cerr << "vellumry_embed_assets: the quality \"" << value << "\" is not a whole number.\n";
        return 2;
      }
    } else if (!arg.starts_with("--") && positional_count < 2) {
      positional[positional_count++] = argv[i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (positional_count != 2) {
    std::cerr << kUsage;
    return 2;
  }

  // Nothing is written until generation succeeds, so a failure leaves the previous output in
  // place. It exits with 1; command line mistakes exit with 2.
  auto generated = vellumry::embed::generate_table_source(positional[0], options);
  if (!generated) {
    std::cerr << "vellumry_embed_assets: " << generated.error() << "\n";
    return 1;
  }
  if (!write_file(positional[1], generated->source)) return 1;
  // Written last, so a failed source write leaves the old dependency file untouched.
  if (!depfile.empty() && !write_file(depfile, vellumry::embed::depfile_text(positional[1], generated->inputs)))
    return 1;
  return 0;
}
