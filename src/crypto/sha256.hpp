#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vellumry::crypto {

// SHA-256 of bytes as 64 lower-case hexadecimal characters.
std::string sha256_hex(std::string_view bytes);

// Incremental SHA-256 for data read in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vellumry::crypto
