#pragma once
// Hands folders and web addresses to the desktop's default handlers. Nothing here
// reports an error: a target the desktop cannot open is dropped. In a test run nothing is
// handed over (no browser starts during a test): each target is appended to "opened.txt" in
// the test folder instead.
#include <filesystem>
#include <string>

#include "common/url.hpp"
#include "platform/test_folder.hpp"

namespace vellumry::platform {

void shell_open(const std::string& target, const TestFolder& test_folder);
void reveal_in_explorer(const std::filesystem::path& folder, const TestFolder& test_folder);
// Opens http and https addresses in the default browser; every other scheme is dropped.
void open_web_url(const Url& url, const TestFolder& test_folder);
void set_app_user_model_id(const std::string& id);

}  // namespace vellumry::platform
