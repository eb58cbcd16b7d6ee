#pragma once
// The front end's files, compressed into the executable at build time, and their lookup.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vellumry::assets {

struct EmbeddedAsset {
  std::string_view key;         // "/index.html"
  std::string_view mime_type;   // "text/html; charset=utf-8" etc.
  const unsigned char* brotli;  // compressed body
  std::size_t brotli_size;
  std::size_t size;  // byte count of the decompressed body
};

class AssetTable {
 public:
  // Built by generated code over its static arrays: `slots` holds, per slot, the index of the
  // entry whose key hashes there (or kEmptySlot); `bucket_seeds` holds the seed per bucket.
  constexpr AssetTable(std::span<const EmbeddedAsset> entries, std::span<const std::uint32_t> bucket_seeds,
                       std::span<const std::uint32_t> slots, std::span<const std::string_view> script_hashes)
      : entries_(entries), bucket_seeds_(bucket_seeds), slots_(slots), script_hashes_(script_hashes) {}

  // Exact key; nullptr when absent.
  const EmbeddedAsset* find(std::string_view key) const;
  // The decompressed bytes, or a sentence saying why they cannot be given.
  Result<std::string> read(std::string_view key) const;
  // CSP source expressions ("'sha256-…'") of the script files, in key order. Carried, not applied.
  std::span<const std::string_view> script_hashes() const { return script_hashes_; }
  std::size_t size() const { return entries_.size(); }
  // Every entry, in key order.
  std::span<const EmbeddedAsset> entries() const { return entries_; }

 private:
  std::span<const EmbeddedAsset> entries_;
  std::span<const std::uint32_t> bucket_seeds_;
  std::span<const std::uint32_t> slots_;
  std::span<const std::string_view> script_hashes_;
};

// Decompresses one entry, checking it against its recorded size.
Result<std::string> decompress(const EmbeddedAsset& asset);

// The table of the built front end; defined by the generated source that only the app executable links.
const AssetTable& embedded_assets();

}  // namespace vellumry::assets
