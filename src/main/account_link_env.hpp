#pragma once
// The device link's view of the world in the running program: the account service over
// the program's HTTPS client, the system clocks and the default browser.
#include <memory>

#include "link/link_env.hpp"

namespace vellumry {

std::shared_ptr<const link::LinkEnv> account_link_env();

}  // namespace vellumry
