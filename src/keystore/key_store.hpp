#pragma once
// Sealing short texts (the stored sync connection) that the plain notebook index must
// not hold in the clear.
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vellumry::keystore {

class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // The sealed text of `text`.
  virtual Result<std::string> encrypt(std::string_view text) = 0;
  // The text inside a sealed text.
  virtual Result<std::string> decrypt(std::string_view sealed) = 0;
};

inline constexpr const char* kKeyStoreUnavailable =
    "Secure key storage is unavailable. Export your notes and disconnect sync before trying again.";

}  // namespace vellumry::keystore
