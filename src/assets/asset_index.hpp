#pragma once
// The hashed index over the asset keys. The build tool chooses one seed per bucket so that
// every key lands in a slot of its own; the runtime repeats the same two hashes, so a lookup
// costs two hashes and one key comparison whatever the size of the table. Both sides include
// this header, which keeps the hash function in one place.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vellumry::assets {

// Marks a slot that holds no entry (only when the tool had to leave gaps).
inline constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;

// FNV-1a over the key, started from the seed and finished with the splitmix64 mixer, so that
// neighbouring seeds give unrelated slots.
constexpr std::uint64_t key_hash(std::string_view key, std::uint32_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ (static_cast<std::uint64_t>(seed) * 0x9e3779b97f4a7c15ULL);
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return h;
}

// The bucket of a key is chosen with seed 0; the bucket's own seed then picks the slot.
constexpr std::size_t key_bucket(std::string_view key, std::size_t bucket_count) {
  return static_cast<std::size_t>(key_hash(key, 0) % bucket_count);
}

constexpr std::size_t key_slot(std::string_view key, std::span<const std::uint32_t> bucket_seeds,
                               std::size_t slot_count) {
  const std::uint32_t seed = bucket_seeds[key_bucket(key, bucket_seeds.size())];
  return static_cast<std::size_t>(key_hash(key, seed) % slot_count);
}

}  // namespace vellumry::assets
