#pragma once
// Turns a folder of built front-end files into a C++ source that defines an AssetTable over
// them: brotli bodies (identical files stored once), MIME types, the hashed key index and the
// CSP hashes of the scripts. The same input always gives the same bytes.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace vellumry::embed {

struct Options {
  // The C++ function (in vellumry::assets) that answers the table.
  std::string function_name = "embedded_assets";
  // Brotli's quality, 0 to 11. The release's tables take the smallest; a table that only tests
  // read can take a quick one (quality 11 spends about ten seconds on a 4 MB program).
  int quality = 11;
};

struct Generated {
  std::string source;
  // Every file and folder that was read, for the build's dependency file.
  std::vector<std::filesystem::path> inputs;
};

Result<Generated> generate_table_source(const std::filesystem::path& folder, const Options& options);

// The Makefile-style dependency file naming `inputs` as prerequisites of `output`.
std::string depfile_text(const std::filesystem::path& output, std::span<const std::filesystem::path> inputs);

// The Content-Type served for a file, decided by its extension (any letter case).
std::string_view mime_type_for(std::string_view file_name);

// "'sha256-" + standard base64 of the SHA-256 of `bytes` + "'".
std::string csp_sha256(std::string_view bytes);

struct KeyIndex {
  std::vector<std::uint32_t> bucket_seeds;
  std::vector<std::uint32_t> slots;  // entry index per slot, or kEmptySlot
};

// Seeds that send each key to a slot of its own (see assets/asset_index.hpp).
Result<KeyIndex> build_key_index(std::span<const std::string> keys);

}  // namespace vellumry::embed
