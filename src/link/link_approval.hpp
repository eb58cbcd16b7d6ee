#pragma once
// Opening the sealed approval the account service hands back into a connection kit,
// and reading a kit's sync endpoint.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "link/link_session.hpp"

namespace vellumry::link {

inline constexpr const char* kApprovalUnreadable =
    "The approval could not be read on this computer. Start again from Vellumry.";

// The bytes of a canonical base64url field whose length in characters lies in
// [shortest, longest], or the approval-unreadable sentence.
Result<std::string> decode_link_field(std::string_view text, std::size_t shortest, std::size_t longest);

// The connection-kit text sealed to `session`, or the approval-unreadable sentence for
// every defect, whatever it was.
Result<std::string> open_link_approval(const LinkSession& session, std::string_view enc, std::string_view iv,
                                       std::string_view ciphertext);

// The serialised origin of the kit's "endpoint" ("null" for a URL without a network
// origin), or nothing when the kit or the endpoint cannot be read.
std::optional<std::string> connection_kit_endpoint(std::string_view kit);

}  // namespace vellumry::link
