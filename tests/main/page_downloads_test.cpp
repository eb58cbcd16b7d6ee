// Page downloads: which requests become downloads or a folder picker, how a suggested name
// is made safe, and that a reserved name never replaces an existing file.
#include <gtest/gtest.h>

#include <fstream>

#include "main/page_files.hpp"
#include "platform/downloads.hpp"
#include "platform/folder_picker.hpp"
#include "shell/download_policy.hpp"
#include "support/temp_folder.hpp"

namespace vellumry {
namespace {

using test_support::TempFolder;
using test_support::write_text;

// A download is accepted only for a blob of the application's own origin that has an id after the
// slash. The near misses are an empty id, a foreign origin, a host that merely begins with
// localhost, and a blob address placed inside the path of another one.
TEST(PageDownloads, OnlyTheApplicationsOwnBlobsAreDownloads) {
  shell::AppContext context;
  // Scheme and host together form the origin that the blob address is compared with.
  context.scheme = "vellumry";
  context.entry_host = "localhost";
  struct Case {
    const char* url;
    bool download;
  };
  for (const Case& c :
       {Case{"blob:vellumry://localhost/1b4e28ba-2fa1-11d2-883f-0016d3cca427", true},
        Case{"blob:vellumry://localhost/", false}, Case{"blob:https://example.com/1b4e28ba", false},
        Case{"blob:vellumry://localhost.evil/1b4e", false}, Case{"blob:vellumry://vellumry.localhost/1b4e", false},
        Case{"vellumry://localhost/index.html", false}, Case{"https://localhost/blob:vellumry://localhost/x", false}}) {
    EXPECT_EQ(shell::is_application_blob(context, c.url), c.download) << c.url;
  }
  // The directory type among the accepted types is what asks for a folder; ordinary file types or
  // an empty list do not.
  EXPECT_TRUE(shell::asks_for_folder({".zip", "inode/directory"}));
  EXPECT_FALSE(shell::asks_for_folder({".md", "text/markdown"}));
  EXPECT_FALSE(shell::asks_for_folder({}));
}

// Only the last path part is kept, with the backslash counted as a separator. "a\b:c?.md" becomes
// "b:c?.md", and then the colon and question mark turn into dashes: "b-c-.md". Leading dots go, as
// do trailing dots and spaces, and a name with nothing left becomes "download". The limit is 200
// bytes and spares no extension, so 300 x and ".md" end as 200 x.
TEST(PageDownloads, SuggestedNamesBecomePlainFileNames) {
  struct Case {
    std::string suggested;
    std::string name;
  };
  for (const Case& c : {Case{"Vellumry 2026-12-16.zip", "Vellumry 2026-12-16.zip"}, Case{"../../.bashrc", "bashrc"},
                        Case{"/etc/passwd", "passwd"}, Case{"a\\b:c?.md", "b-c-.md"},
                        Case{"line\nbreak\t.md", "line-break-.md"}, Case{"...", "download"}, Case{"", "download"},
                        Case{"trailing. . ", "trailing"}, Case{std::string(300, 'x') + ".md", std::string(200, 'x')}}) {
    EXPECT_EQ(platform::sanitise_download_name(c.suggested), c.name) << c.suggested;
  }
  // A cut never splits a UTF-8 sequence.
  std::string long_name = platform::sanitise_download_name(std::string(199, 'a') + "\xC3\xA9\xC3\xA9");
  // 199 letters and one two-byte character make 201 bytes. Cutting at 200 would leave half of that
  // character, so the cut moves back to 199.
  EXPECT_EQ(long_name, std::string(199, 'a'));
}

// Reserving takes the name at once: the test writes nothing after the second call, yet the third
// gets "(3)". The number goes before the extension, and a free name such as README stays as it is.
TEST(PageDownloads, ReservedNamesAreUniqueAndNeverOverwrite) {
  TempFolder dir;
  {
    // The inner scope closes the stream, so the text is on disk before the first name is reserved.
    std::ofstream existing(dir.path() / "Notes.zip");
    existing << "keep me";
  }
  auto second = platform::reserve_download(dir.path(), "Notes.zip");
  auto third = platform::reserve_download(dir.path(), "Notes.zip");
  auto plain = platform::reserve_download(dir.path(), "README");
  ASSERT_TRUE(second && third && plain);
  EXPECT_EQ(second->filename(), "Notes (2).zip");
  EXPECT_EQ(third->filename(), "Notes (3).zip");
  EXPECT_EQ(plain->filename(), "README");
  std::ifstream kept(dir.path() / "Notes.zip");
  std::string text((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(text, "keep me");

  // A missing folder is reported and not created here; making it is the task of download_folder.
  auto missing = platform::reserve_download(dir.path() / "absent", "a.zip");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("could not be saved"), std::string::npos);
}

// The temporary folder starts empty, so the existing directory at the end shows that the call
// created it.
TEST(PageDownloads, TestModeSavesIntoTheTestFolder) {
  TempFolder dir;
  auto folder = platform::download_folder(dir.path());
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, dir.path() / "downloads");
  EXPECT_TRUE(std::filesystem::is_directory(*folder));
}

// Joins the steps tested above: the suggestion loses its "../", the downloads folder is made on
// first use, and the second download of the same name gets "(2)".
TEST(PageDownloads, APageDownloadIsReservedInTheTestFoldersDownloads) {
  TempFolder dir;
  auto first = reserve_page_download(dir.path(), "../Vellumry 2026-12-16.zip");
  auto second = reserve_page_download(dir.path(), "Vellumry 2026-12-16.zip");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, dir.path() / "downloads" / "Vellumry 2026-12-16.zip");
  EXPECT_EQ(*second, dir.path() / "downloads" / "Vellumry 2026-12-16 (2).zip");

  // A folder that cannot be made gives its reason instead of a file.
  write_text(dir.path() / "blocked", "a file where the folder would go");
  // The test folder given here is a regular file, so no downloads folder can be made beneath it.
  auto blocked = reserve_page_download(dir.path() / "blocked", "a.zip");
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().text().find("could not be created"), std::string::npos) << blocked.error();
}

TEST(PageDownloads, ThePageIsToldWhereADownloadWentOrWhyItFailed) {
  // Name and folder are split from the final path, so the page shows "Vellumry (2).zip" as saved
  // and not the name it suggested.
  EXPECT_EQ(
      download_outcome_payload({.suggested_name = "../Vellumry.zip", .path = "/home/u/Downloads/Vellumry (2).zip"}),
      Json({{"ok", true}, {"folder", "/home/u/Downloads"}, {"name", "Vellumry (2).zip"}}));
  // An error decides the outcome even when a path was already reserved: ok is false and no folder
  // is reported.
  EXPECT_EQ(
      download_outcome_payload(
          {.suggested_name = "Plan.md", .path = "/home/u/Downloads/Plan.md", .error = "No space left on device."}),
      Json({{"ok", false}, {"name", "Plan.md"}, {"error", "No space left on device."}}));
  // Without a path, the name can only come from the suggestion.
  EXPECT_EQ(
      download_outcome_payload({.suggested_name = "Plan.md", .error = "The download folder could not be created."}),
      Json({{"ok", false}, {"name", "Plan.md"}, {"error", "The download folder could not be created."}}));
}

// The picker is a setting shared by the whole process. The test clears it first, where a missing
// picker counts as no choice, and clears it again at the end so that later tests do not meet its
// lambdas.
TEST(PageDownloads, AFolderInputAsksTheDesktopsFolderPicker) {
  platform::set_folder_picker({});
  EXPECT_EQ(choose_import_folder(), std::nullopt);

  platform::FolderPickerRequest asked;
  // The request is copied out through a reference to a local, so this picker must be replaced
  // before the test returns.
  platform::set_folder_picker([&asked](const platform::FolderPickerRequest& request) {
    asked = request;
    return std::optional<std::filesystem::path>("/home/user/Vault");
  });
  EXPECT_EQ(choose_import_folder(), std::optional<std::filesystem::path>("/home/user/Vault"));
  EXPECT_EQ(asked.title, "Choose a folder to import");
  EXPECT_EQ(asked.owner_label, "main");

  // An empty optional stands for a dialog closed without a choice, and must reach the caller as no
  // folder.
  platform::set_folder_picker(
      [](const platform::FolderPickerRequest&) { return std::optional<std::filesystem::path>(); });
  EXPECT_EQ(choose_import_folder(), std::nullopt);
  platform::set_folder_picker({});
}

}  // namespace
}  // namespace vellumry
