/*
 * Encrypts a notebook with AES-GCM and hands it on as base64url text between an opening and a
 * closing, and checks such a text by decrypting it against the plaintext. begin_piece_seal fixes
 * the nonce and the opening; writing and checking then need that same seal, key and plaintext. In
 * the check, add sorts characters by their position, add_encoded regroups them into fours, and
 * add_sealed decrypts and compares. Only finish, called last, verifies the tag.
 */
#include "vault/envelope/envelope_pieces.hpp"

#include <algorithm>
#include <cstring>

#include "crypto/aes_gcm.hpp"
#include "crypto/base64url.hpp"
#include "crypto/random.hpp"
#include "vault/envelope/envelope.hpp"
#include "vault/envelope/envelope_base64url.hpp"

namespace vellumry::vault {
namespace {

using crypto::AesGcmStream;
using crypto::kGcmTagBytes;

// Plaintext per piece: a multiple of three, so that every piece but the last encodes
// to whole groups of four characters.
constexpr std::size_t kPiece = 3u << 18;
constexpr std::string_view kClosing = "\"}";

}  // namespace

// GCM ciphertext is as long as its plaintext, so the size is known before sealing: 100 bytes and a
// 16-byte tag make 116 bytes, or 155 characters.
std::size_t PieceSeal::stored_size() const {
  return opening.size() + crypto::base64url_length(plain_size + kGcmTagBytes) + kClosing.size();
}

Result<PieceSeal> begin_piece_seal(const VaultKey& key, std::size_t plain_size) {
  // GCM must not use a nonce twice with one key, so each seal draws its own and serves a single
  // plaintext.
  auto nonce = crypto::random_bytes(kIvBytes);
  if (!nonce) return fail(nonce.error());
  std::string opening = stored_form_opening(key, nonce->view());
  return PieceSeal{std::move(*nonce), std::move(opening), plain_size};
}

Status write_sealed_pieces(const PieceSeal& seal, std::string_view plain, const VaultKey& key,
                           const file_ops::PieceSink& sink) {
  if (plain.size() != seal.plain_size) return fail(kSealFailed);
  auto stream =
      AesGcmStream::start(AesGcmStream::Direction::seal, key.key, seal.nonce.view(), envelope_aad(key.id, key.salt));
  if (!stream) return fail(kSealFailed);
  if (auto written = sink(seal.opening); !written) return written;
  // The last piece can be a full one, so the buffer has room for the tag behind it.
  std::string sealed(std::min(kPiece, plain.size()) + kGcmTagBytes, '\0');
  std::string text(crypto::base64url_length(sealed.size()), '\0');
  // The end is tested inside the loop so that an empty plaintext still gets one round, which
  // writes its tag.
  for (std::size_t at = 0;; at += kPiece) {
    const std::string_view piece = plain.substr(at, kPiece);
    if (!stream->update(piece, reinterpret_cast<std::uint8_t*>(sealed.data()))) return fail(kSealFailed);
    std::size_t bytes = piece.size();
    // A plaintext of exactly kPiece bytes is last in its first round; no empty piece follows.
    const bool last = at + kPiece >= plain.size();
    if (last) {
      // The tag follows the last piece of ciphertext within the same text.
      auto tag = stream->seal_tag();
      if (!tag) return fail(kSealFailed);
      std::memcpy(sealed.data() + bytes, tag->data(), kGcmTagBytes);
      bytes += kGcmTagBytes;
    }
    crypto::base64url_write(std::string_view(sealed.data(), bytes), text.data());
    if (auto written = sink(std::string_view(text.data(), crypto::base64url_length(bytes))); !written) return written;
    if (last) break;
  }
  return sink(kClosing);
}

// The seal is kept by reference and the plaintext as a view, so both must outlive the check. A
// stream that fails to start clears ok_, which keeps the later calls from touching it.
SealedPiecesCheck::SealedPiecesCheck(const PieceSeal& seal, std::string_view plain, const VaultKey& key)
    : seal_(seal), plain_(plain) {
  stream_ =
      AesGcmStream::start(AesGcmStream::Direction::open, key.key, seal.nonce.view(), envelope_aad(key.id, key.salt));
  ok_ = stream_.has_value() && plain.size() == seal.plain_size;
}

bool SealedPiecesCheck::add(std::string_view piece) {
  const std::size_t opening = seal_.opening.size();
  const std::size_t encoded_end = seal_.stored_size() - kClosing.size();
  // A piece may span the opening, the ciphertext and the closing; each round takes characters up
  // to the next boundary. Once ok_ is false it stays false.
  while (ok_ && !piece.empty()) {
    std::size_t take = 0;
    if (read_ < opening) {
      take = std::min(piece.size(), opening - read_);
      ok_ = piece.substr(0, take) == std::string_view(seal_.opening).substr(read_, take);
    } else if (read_ < encoded_end) {
      take = std::min(piece.size(), encoded_end - read_);
      ok_ = add_encoded(piece.substr(0, take));
    } else {
      take = std::min(piece.size(), seal_.stored_size() - read_);
      // Past the closing nothing is left to take, so a surplus character fails here instead of
      // looping forever.
      ok_ = take > 0 && piece.substr(0, take) == kClosing.substr(read_ - encoded_end, take);
    }
    read_ += take;
    piece.remove_prefix(take);
  }
  return ok_;
}

// Decodes whole groups as they come; the last, shorter group waits for finish().
bool SealedPiecesCheck::add_encoded(std::string_view text) {
  // With three characters held and six arriving, one completes the group, four are decoded at once
  // and one is held again.
  if (!held_.empty()) {
    const std::size_t take = std::min(text.size(), 4 - held_.size());
    held_.append(text.substr(0, take));
    text.remove_prefix(take);
    if (held_.size() < 4) return true;
    char group[3];
    if (!base64url_decode_into(held_, group) || !add_sealed(std::string_view(group, 3))) return false;
    held_.clear();
  }
  const std::size_t whole = text.size() / 4 * 4;
  if (whole > 0) {
    decoded_.resize(whole / 4 * 3);
    if (!base64url_decode_into(text.substr(0, whole), decoded_.data()) || !add_sealed(decoded_)) return false;
  }
  held_.assign(text.substr(whole));
  return true;
}

// Opens the ciphertext against the plaintext at the same place; keeps the tag's bytes.
bool SealedPiecesCheck::add_sealed(std::string_view bytes) {
  const std::size_t cipher_size = plain_.size();
  // One run of bytes can hold the end of the ciphertext and the start of the tag; it is split at
  // the plaintext's length.
  if (sealed_ < cipher_size) {
    const std::size_t take = std::min(bytes.size(), cipher_size - sealed_);
    if (opened_.size() < take) opened_ = crypto::SecretBytes::unset(std::max(take, kPiece));
    // A match is only provisional, as GCM authenticates nothing until the tag is verified.
    if (!stream_->update(bytes.substr(0, take), opened_.data()) ||
        opened_.view().substr(0, take) != plain_.substr(sealed_, take)) {
      return false;
    }
    sealed_ += take;
    bytes.remove_prefix(take);
  }
  if (tag_.size() + bytes.size() > kGcmTagBytes) return false;
  tag_.append(bytes);
  sealed_ += bytes.size();
  return true;
}

bool SealedPiecesCheck::finish() {
  if (!ok_ || read_ != seal_.stored_size()) return false;
  if (!held_.empty()) {
    // The last group: two or three characters carry one or two bytes.
    char group[3];
    const std::size_t bytes = held_.size() - 1;
    // A single held character is refused before its byte count of zero is used.
    if (held_.size() < 2 || !base64url_decode_into(held_, group) || !add_sealed(std::string_view(group, bytes))) {
      return false;
    }
    held_.clear();
  }
  // The length is compared first, so the tag is verified only once all its bytes have arrived.
  return sealed_ == plain_.size() + kGcmTagBytes && stream_->tag_holds(tag_);
}

}  // namespace vellumry::vault
