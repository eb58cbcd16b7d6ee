/*
 * Finds a page file by its key and unpacks its Brotli body into a string. AssetTable::read runs
 * find, then decompress, and turns a missing key into an error message. The table is only read,
 * and each decompress call creates its own decoder, so no state carries over between calls.
 */
#include "assets/asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

#include "assets/asset_index.hpp"
#include "common/release_with.hpp"

namespace vellumry::assets {

const EmbeddedAsset* AssetTable::find(std::string_view key) const {
  // Both sizes are divisors in key_slot, so an empty table has to leave before a remainder by
  // zero.
  if (slots_.empty() || bucket_seeds_.empty()) return nullptr;
  const std::uint32_t index = slots_[key_slot(key, bucket_seeds_, slots_.size())];
  if (index == kEmptySlot || index >= entries_.size()) return nullptr;
  const EmbeddedAsset& entry = entries_[index];
  // An unknown key also hashes to some slot, so only this comparison tells it from a stored one.
  return entry.key == key ? &entry : nullptr;
}

Result<std::string> AssetTable::read(std::string_view key) const {
  const EmbeddedAsset* asset = find(key);
  if (asset == nullptr) {
    return fail("The page file \"" + std::string(key) + "\" is not part of this program.");
  }
  return decompress(*asset);
}

Result<std::string> decompress(const EmbeddedAsset& asset) {
  const auto damaged = [&](std::string_view why) {
    return fail("The page file \"" + std::string(asset.key) + "\" built into this program is damaged (" +
                std::string(why) + ").");
  };
  std::unique_ptr<BrotliDecoderState, ReleaseWith<BrotliDecoderDestroyInstance>> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return fail("There is not enough memory to unpack the page file \"" + std::string(asset.key) + "\".");

  std::string out(asset.size, '\0');
  const std::uint8_t* next_in = asset.brotli;
  std::size_t avail_in = asset.brotli_size;
  auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
  std::size_t avail_out = out.size();
  // Once the recorded size is filled the decoder may still have to read the stream's end;
  // any byte it writes into this spare room means the body is larger than recorded.
  std::uint8_t spare = 0;
  bool in_spare = false;
  for (;;) {
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
    if (result == BROTLI_DECODER_RESULT_ERROR) {
      return damaged(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return damaged("its data ends early");
    // BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT
    if (in_spare) return damaged("it is larger than recorded");
    // With a recorded size of 10 and a body of 12, byte 11 fills the spare and the next request
    // for room fails above.
    in_spare = true;
    next_out = &spare;
    avail_out = 1;
  }
  // A body of exactly 11 bytes ends in success with the spare filled, so the loop alone would
  // accept it.
  if (in_spare && avail_out == 0) return damaged("it is larger than recorded");
  if (!in_spare && avail_out != 0) return damaged("it is smaller than recorded");
  if (avail_in != 0) return damaged("data follows its end");
  return out;
}

}  // namespace vellumry::assets
