/*
 * Checks the built-in installation identity and the rules by which verify_installation accepts an
 * executable. A Layout builds a good installation in a temporary folder; each table row then
 * spoils one thing or names another path, and answers the executable to check. The result is
 * either the installation folder or an error text, and the texts are compared exactly, so a
 * refusal for the wrong reason fails too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/json.hpp"
#include "support/temp_folder.hpp"
#include "update/installed/identity.hpp"
#include "update/installed/verify_installation.hpp"

namespace vellumry::update {
namespace {

using test_support::TempFolder;
using test_support::write_text;
namespace fs = std::filesystem;

// Left without its closing brace, so that a test can append further members before closing the
// object.
const std::string kMarker =
    std::string(R"({"schema":1,"appId":"software.quorvale.notes","guid":")") + std::string(kInstallationGuid) + "\"";

TEST(InstallationIdentity, BuiltInTextAndProfile) {
  EXPECT_EQ(kInstallationIdentity.size(), 94u);
  EXPECT_TRUE(kInstallationIdentity.ends_with("\"}\r\n"));
  auto parsed = parse_json(kInstallationIdentity);
  ASSERT_TRUE(parsed);
  // Parsing and writing the text again must give the same bytes, with the line ending added by
  // hand because compact_json leaves it out.
  EXPECT_EQ(compact_json(*parsed) + "\r\n", kInstallationIdentity) << "no spaces, members in order";
  auto profile = installation_identity("/data");
  EXPECT_EQ(profile.app_key, "app/" + std::string(kInstallationGuid));
  EXPECT_EQ(profile.uninstall_key, "uninstall/" + std::string(kInstallationGuid));
  EXPECT_EQ(profile.registry_root, fs::path("/data/registry"));
  EXPECT_TRUE(profile.run_setup);
}

// A valid installation beside an empty data folder. Members are initialized in the order they are
// declared, and each path is built from an earlier member, so temp must stay first and exe after
// app.
struct Layout {
  TempFolder temp;
  fs::path app = temp / "share/vellumry/app";
  fs::path data = temp / "share/quorvale-notes";
  fs::path exe = app / "vellumry";
  Layout(const std::string& marker = kMarker + "}") {
    write_text(exe, "#!/bin/sh\n");
    ::chmod(exe.c_str(), 0755);
    write_text(marker_path(app), marker);
    fs::create_directories(data);
  }
};

TEST(VerifyInstallation, AcceptsGenuineInstallationAndRefusesEachFault) {
  {
    Layout l;
    // Layout never creates the Notebook folder, so a folder to stay apart from need not exist.
    auto folder = verify_installation(l.exe, {l.data, l.temp / "Notebook"});
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, l.app);
  }
  {
    Layout l(kMarker + R"(,"installedBy":"setup","version":"1.3.3"})");
    EXPECT_TRUE(verify_installation(l.exe, {l.data})) << "further members are allowed";
  }
  struct Row {
    const char* name;
    std::function<fs::path(Layout&)> arrange;  // answers the executable to check
    std::vector<std::string> stay_apart;       // relative to the temp folder
    std::string error;
  };
  const std::string unrecognized = "Unrecognized Vellumry installation.";
  // Separation holds both ways: the installation may not lie in a listed folder, nor a listed
  // folder in it. The root is refused because it contains every other folder. An installation
  // reached through a link gets the same text.
  const std::string separate = "The installation must be separate from your notebook and profile.";
  std::vector<Row> rows = {
      {"name differs in case",
       [](Layout& l) {
         fs::rename(l.exe, l.app / "Vellumry");
         return l.app / "Vellumry";
       },
       {},
       "Unexpected installed executable."},
      {"relative path", [](Layout&) { return fs::path("app/vellumry"); }, {}, "Unexpected installed executable."},
      {"folder is a link",
       [](Layout& l) {
         // The linked folder holds a good program and marker, so the link alone is what gets
         // refused.
         fs::create_directory_symlink(l.app, l.temp / "linked");
         return l.temp / "linked/vellumry";
       },
       {},
       separate},
      {"inside the data folder",
       [](Layout& l) {
         // fs::copy makes no parent folders, so these must exist before the program and the marker
         // are copied.
         fs::create_directories(l.data / "app/resources");
         fs::copy(l.exe, l.data / "app/vellumry");
         fs::copy(marker_path(l.app), marker_path(l.data / "app"));
         return l.data / "app/vellumry";
       },
       {"share/quorvale-notes"},
       separate},
      {"notebook inside the installation", [](Layout& l) { return l.exe; }, {"share/vellumry/app/Notebook"}, separate},
      {"installation is the root", [](Layout&) { return fs::path("/vellumry"); }, {}, separate},
      {"no marker",
       [](Layout& l) {
         fs::remove(marker_path(l.app));
         return l.exe;
       },
       {},
       "Invalid update state."},
      {"schema 1.0",
       [](Layout& l) {
         // As numbers 1.0 and 1 are equal, so a comparison by value would let this through; the
         // schema must be written as an integer.
         write_text(marker_path(l.app), R"({"schema":1.0,"appId":"software.quorvale.notes","guid":")" +
                                            std::string(kInstallationGuid) + "\"}");
         return l.exe;
       },
       {},
       unrecognized},
      {"schema as text",
       [](Layout& l) {
         write_text(marker_path(l.app), R"({"schema":"1","appId":"software.quorvale.notes","guid":")" +
                                            std::string(kInstallationGuid) + "\"}");
         return l.exe;
       },
       {},
       unrecognized},
      {"guid missing",
       [](Layout& l) {
         write_text(marker_path(l.app), R"({"schema":1,"appId":"software.quorvale.notes"})");
         return l.exe;
       },
       {},
       unrecognized},
      {"guid null",
       [](Layout& l) {
         write_text(marker_path(l.app), R"({"schema":1,"appId":"software.quorvale.notes","guid":null})");
         return l.exe;
       },
       {},
       unrecognized},
      {"marker is an array",
       [](Layout& l) {
         // This is valid JSON and gets past the parser, but an array has no members to look up. It
         // must end in an error value like the other unrecognized markers.
         write_text(marker_path(l.app), "[1]");
         return l.exe;
       },
       {},
       unrecognized},
      {"executable is a link",
       [](Layout& l) {
         fs::rename(l.exe, l.app / "real");
         // The link leads to a regular program in the same folder and is still refused, so the
         // check must not follow it.
         fs::create_symlink(l.app / "real", l.exe);
         return l.exe;
       },
       {},
       "Updates require a regular executable file."},
      {"executable missing",
       [](Layout& l) {
         fs::remove(l.exe);
         return l.exe;
       },
       {},
       "No such file or directory (os error 2)"},
  };
  for (auto& row : rows) {
    Layout l;
    fs::path exe = row.arrange(l);
    std::vector<fs::path> apart{l.data};
    // The rows hold relative paths because each Layout has its own temporary folder, unknown when
    // the table is written.
    for (auto& rel : row.stay_apart) apart.push_back(l.temp / rel);
    auto result = verify_installation(exe, apart);
    // Stops the test on an unexpected success, since there would be no error to read on the next
    // line.
    ASSERT_FALSE(result) << row.name;
    EXPECT_EQ(result.error(), row.error) << row.name;
  }
}

}  // namespace
}  // namespace vellumry::update
