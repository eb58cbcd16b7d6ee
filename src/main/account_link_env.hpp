#pragma once
// The device link's view of the world in the running program: the account service over
// the program's HTTPS client, the system clocks and the default browser.
#include <memory>

#include "link/link_env.hpp"
#include "platform/test_folder.hpp"

namespace vellumry {

// In a test run the sign-in page's address is recorded in the test folder, not opened.
std::shared_ptr<const link::LinkEnv> account_link_env(const platform::TestFolder& test_folder);

}  // namespace vellumry
