#pragma once
// A notebook sealed straight into its stored form piece by piece, and that form checked
// piece by piece as it is read back: neither the ciphertext nor its text is ever held
// whole, so saving holds the notebook's plaintext and little else.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "crypto/aes_gcm_stream.hpp"
#include "crypto/secret_bytes.hpp"
#include "os/atomic_replace.hpp"
#include "vault/envelope/envelope_keys.hpp"

namespace vellumry::vault {

// One seal: its nonce and the stored form's opening, which names it.
struct PieceSeal {
  crypto::SecretBytes nonce;
  std::string opening;
  std::size_t plain_size = 0;
  // The stored form's length: the opening, the ciphertext's text, the closing.
  std::size_t stored_size() const;
};

Result<PieceSeal> begin_piece_seal(const VaultKey& key, std::size_t plain_size);

// Hands the stored form of `plain` sealed under `key` to `sink`, in order.
Status write_sealed_pieces(const PieceSeal& seal, std::string_view plain, const VaultKey& key,
                           const file_ops::PieceSink& sink);

// Reads a stored form back, given in pieces of any size: it checks exactly when the
// text is the seal's opening, a ciphertext that opens with the key to exactly `plain`,
// and the closing.
class SealedPiecesCheck {
 public:
  SealedPiecesCheck(const PieceSeal& seal, std::string_view plain, const VaultKey& key);
  // False as soon as the text read so far cannot check.
  bool add(std::string_view piece);
  // Whether everything was read and checks.
  bool finish();

 private:
  bool add_encoded(std::string_view text);
  bool add_sealed(std::string_view bytes);

  const PieceSeal& seal_;
  std::string_view plain_;
  std::optional<crypto::AesGcmStream> stream_;
  std::size_t read_ = 0;    // characters of the stored form
  std::size_t sealed_ = 0;  // bytes of ciphertext and tag decoded
  std::string held_;        // characters of an unfinished group
  std::string decoded_;     // a piece's bytes
  crypto::SecretBytes opened_;
  std::string tag_;
  bool ok_ = true;
};

}  // namespace vellumry::vault
