/*
 * Runs the setup's argument parser, install, uninstall and desktop entry code against throwaway
 * folders. The install tests build a SetupPlaces below a TempFolder, pass it with a payload to
 * install_copy, look at what landed on disk and then call uninstall_copy. The first of them also
 * feeds the result to verify_installation and the registration calls, so setup and updater must
 * agree on the layout. The last tests cover generated text: shell quoting, Exec quoting and an
 * external validator's verdict.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>

#include "support/temp_folder.hpp"
#include "update/apply/installed_apply.hpp"
#include "update/installed/identity.hpp"
#include "update/installed/registry.hpp"
#include "update/installed/setup_install.hpp"
#include "update/installed/verify_installation.hpp"

namespace vellumry::update {
namespace {

using test_support::read_text;
using test_support::TempFolder;
namespace fs = std::filesystem;

TEST(SetupArguments, AcceptedFormsAndRefusals) {
  // The words --updated and /currentuser must parse without an error, though no field is checked
  // for them. The folder is whatever follows /D= within the same argument, so its space needs no
  // quotes here.
  auto update = parse_setup_arguments({"/S", "--updated", "/currentuser", "/D=/home/u/app dir"});
  ASSERT_TRUE(update);
  EXPECT_FALSE(update->uninstall);
  EXPECT_TRUE(update->silent);
  EXPECT_EQ(update->folder, fs::path("/home/u/app dir"));
  auto uninstall = parse_setup_arguments({"--uninstall"});
  EXPECT_TRUE(uninstall->uninstall);
  EXPECT_FALSE(uninstall->silent);
  EXPECT_FALSE(parse_setup_arguments({})->folder);
  EXPECT_EQ(parse_setup_arguments({"/D=relative"}).error(), "The installation folder must be an absolute path.");
  EXPECT_EQ(parse_setup_arguments({"/X"}).error(), "Unknown setup argument: /X");
}

TEST(SetupInstall, InstallsAVerifiableCopyThatARollbackCanRestoreAndRemovesIt) {
  TempFolder temp;
  SetupPlaces places{temp / "share", temp / "bin", temp / "share/quorvale-notes"};
  const fs::path folder = places.default_folder();
  const SetupPayload payload{"#!/bin/sh\necho program\n", "<svg/>", "1.3.3", "#!/bin/sh\necho setup\n"};
  ASSERT_TRUE(install_copy(places, folder, payload));
  auto verified = verify_installation(folder / "vellumry", {places.data_dir});
  ASSERT_TRUE(verified) << verified.error();
  for (const char* name : {"vellumry", "vellumry-setup"}) {
    // Zeroed first, so a file that stat cannot read shows mode 0 and fails the check. The mask
    // drops the file type bits and leaves the permissions.
    struct stat info {};
    ::stat((folder / name).c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0755u) << name;
  }
  EXPECT_EQ(read_text(folder / "vellumry-setup"), payload.setup) << "the uninstall command's program";
  EXPECT_EQ(fs::read_symlink(temp / "bin/vellumry"), folder / "vellumry");
  EXPECT_EQ(read_text(temp / "share/icons/hicolor/scalable/apps/software.quorvale.notes.svg"), "<svg/>");
  EXPECT_FALSE(test_support::has_temp_file(temp.path()));

  // What the setup registers is what a rollback can write back.
  auto profile = installation_identity(places.data_dir);
  auto snapshot = read_uninstall_registration(profile, folder);
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_TRUE(restore_uninstall_registration(profile, folder, *snapshot));

  const fs::path entry = temp / "share/applications/software.quorvale.notes.desktop";
  // The line breaks at both ends make this match a whole line: the quoted program path with no
  // argument after it.
  EXPECT_NE(read_text(entry).find("\nExec=\"" + (folder / "vellumry").string() + "\"\n"), std::string::npos);

  ASSERT_TRUE(install_copy(places, folder, {"#!/bin/sh\necho newer\n", "<svg/>", "1.4.0"})) << "an update over it";
  EXPECT_EQ(read_text(folder / "vellumry"), "#!/bin/sh\necho newer\n");

  ASSERT_TRUE(uninstall_copy(places, folder));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(entry));
  // The link's target is gone by now, so fs::exists would answer false even for a link left
  // behind; is_symlink looks at the link itself.
  EXPECT_FALSE(fs::is_symlink(temp / "bin/vellumry"));
  EXPECT_EQ(read_uninstall_registration(profile, folder).error(), "The installation registration is missing.");
  EXPECT_EQ(install_copy(places, places.data_dir / "app", payload).error(),
            "The installation must be separate from your notebook and profile.");
}

// Every file and folder below `root`, as paths relative to it.
std::set<std::string> tree_below(const fs::path& root) {
  std::set<std::string> found;
  // Links to folders are listed but not entered, the iterator's default. Only names are recorded,
  // so a changed file content goes unnoticed.
  for (const auto& entry : fs::recursive_directory_iterator(root)) found.insert(entry.path().lexically_relative(root));
  return found;
}

// The folders the setup made go once empty; those that were there before, and those that
// still hold something of someone else's, stay.
TEST(SetupInstall, UninstallRemovesTheFoldersItMadeOnceEmptyAndNoOther) {
  TempFolder temp;
  fs::create_directories(temp / "home/.local/share/icons");
  test_support::write_text(temp / "home/.local/share/applications/other.desktop", "[Desktop Entry]\n");
  const fs::path share = temp / "home/.local/share";
  SetupPlaces places{share, temp / "home/.local/bin", share / "quorvale-notes"};
  const SetupPayload payload{"#!/bin/sh\necho program\n", "<svg/>", "1.3.3", "#!/bin/sh\necho setup\n"};
  const auto before = tree_below(temp.path());

  ASSERT_TRUE(install_copy(places, places.default_folder(), payload));
  // The second install finds its folders already there, yet the uninstall below must still know
  // that the first one made them.
  ASSERT_TRUE(install_copy(places, places.default_folder(), payload)) << "an update, which makes no folder itself";
  // Without this check the comparison after the uninstall would also pass if these folders had
  // never been made.
  for (const char* made : {"vellumry", "quorvale-notes/registry/app", "quorvale-notes/registry/uninstall",
                           "icons/hicolor/scalable/apps"}) {
    EXPECT_TRUE(fs::is_directory(share / made)) << made;
  }
  ASSERT_TRUE(uninstall_copy(places, places.default_folder()));
  EXPECT_EQ(tree_below(temp.path()), before);

  // A file of another program in a folder the setup made keeps that folder and its parents.
  const fs::path folder = temp / "elsewhere/apps/vellumry";
  ASSERT_TRUE(install_copy(places, folder, payload));
  test_support::write_text(share / "icons/hicolor/scalable/apps/other.svg", "<svg/>");
  ASSERT_TRUE(uninstall_copy(places, folder));
  // The icons folder is already in the earlier listing, so only the four paths below it are added.
  // The folders elsewhere and elsewhere/apps are not, so the uninstall must remove them too.
  auto expected = before;
  for (const char* kept :
       {"home/.local/share/icons/hicolor", "home/.local/share/icons/hicolor/scalable",
        "home/.local/share/icons/hicolor/scalable/apps", "home/.local/share/icons/hicolor/scalable/apps/other.svg"}) {
    expected.insert(kept);
  }
  EXPECT_EQ(tree_below(temp.path()), expected);
}

// The registered commands name the setup installed beside the program, one shell word each.
TEST(SetupInstall, UninstallCommandsQuoteTheFolderForTheShell) {
  EXPECT_EQ(uninstall_command("/home/a b/app", false), "'/home/a b/app/vellumry-setup' --uninstall '/D=/home/a b/app'");
  // Inside single quotes the shell leaves $x alone, but a quote ends the word. It is therefore
  // closed, escaped and reopened: it's becomes 'it'\''s'. The doubled backslash is only C++
  // spelling.
  EXPECT_EQ(uninstall_command("/home/it's $x/app", true),
            "'/home/it'\\''s $x/app/vellumry-setup' --uninstall /S '/D=/home/it'\\''s $x/app'");
}

TEST(SetupInstall, DesktopEntryQuotesReservedCharacters) {
  EXPECT_NE(desktop_entry("/home/a $b%c/app").find("Exec=\"/home/a \\\\$b%%c/app/vellumry\""), std::string::npos);
}

// Desktops skip an entry their validator refuses: both the one the setup writes and the one
// `cmake --install` copies must pass it (desktop-file-utils comes with the test packages).
TEST(SetupInstall, BothDesktopEntriesPassTheValidator) {
  TempFolder temp;
  const fs::path written = temp / "software.quorvale.notes.desktop";
  test_support::write_text(written, desktop_entry("/home/a $b%c/app"));
  const fs::path packaged = fs::path(VELLUMRY_SOURCE_DIR) / "packaging/software.quorvale.notes.desktop";
  for (const auto& entry : {written, packaged}) {
    const std::string command = "desktop-file-validate '" + entry.string() + "' 2>&1";
    // A validator that is not installed also gives a nonzero status, so the test then fails
    // instead of passing unnoticed.
    EXPECT_EQ(std::system(command.c_str()), 0) << entry;
  }
}

}  // namespace
}  // namespace vellumry::update
