/*
 * Checks two start-up services: reporting a fatal error and keeping to one running copy per name.
 * A report goes to a text file when a test folder is given and to a message box otherwise. For the
 * single copy, `acquire` has three outcomes: an error, a guard for the first launch, or an empty
 * pointer when the arguments were handed to the copy already running. The first guard therefore
 * has to stay alive while the second launch is made.
 */
#include <gtest/gtest.h>

#include <future>

#include "platform/single_instance.hpp"
#include "platform/startup_report.hpp"
#include "support/temp_folder.hpp"

using namespace vellumry;
using namespace vellumry::platform;
using vellumry::test_support::read_text;
using vellumry::test_support::TempFolder;

// Each call appends caption, colon, text and one newline; blank lines inside the text are kept as
// they are.
TEST(StartupReport, TestModeAppendsOneReportPerCall) {
  TempFolder folder;
  report_startup_error("Vellumry", "first", folder.path());
  report_startup_error("Vellumry", "Your notebook folder could not be opened.\n\nNo such file", folder.path());
  EXPECT_EQ(read_text(folder / "startup-error.txt"),
            "Vellumry: first\nVellumry: Your notebook folder could not be opened.\n\nNo such file\n");
}

TEST(StartupReport, MissingTestFolderLosesTheReportWithoutABox) {
  TempFolder folder;
  bool shown = false;
  set_message_box_presenter([&](const std::string&, const std::string&) { shown = true; });
  report_startup_error("Vellumry", "lost", folder / "missing");
  // The presenter outlives the test unless taken out, and it captures a local by reference.
  set_message_box_presenter(nullptr);
  EXPECT_FALSE(shown);
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST(StartupReport, OutsideTestModeTheBoxShowsCaptionAndText) {
  std::string seen;
  // `seen` is read straight after the report, so the presenter has to be called before
  // `report_startup_error` returns.
  set_message_box_presenter([&](const std::string& caption, const std::string& text) { seen = caption + "|" + text; });
  report_startup_error("Vellumry", "text", std::nullopt);
  set_message_box_presenter(nullptr);
  EXPECT_EQ(seen, "Vellumry|text");
}

TEST(SingleInstance, ASecondLaunchHandsItsArgumentsToTheFirst) {
  TempFolder folder;
  auto first = SingleInstanceGuard::acquire(folder.path(), "app", {{"first"}, "/"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(*first);

  // The handler may run on another thread; the promise carries the request over, and `get` blocks
  // until it has come.
  std::promise<LaunchRequest> received;
  (*first)->set_handler([&](LaunchRequest request) { received.set_value(std::move(request)); });

  auto second = SingleInstanceGuard::acquire(folder.path(), "app", {{"vellumry", "--flag", "ünïcode"}, "/work"});
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(*second) << "the second launch is handed over";
  auto request = received.get_future().get();
  EXPECT_EQ(request.args, (std::vector<std::string>{"vellumry", "--flag", "ünïcode"}));
  EXPECT_EQ(request.cwd, "/work");
}

TEST(SingleInstance, ArgumentsTooLongToHandOverAreASentence) {
  TempFolder folder;
  auto first = SingleInstanceGuard::acquire(folder.path(), "app", {{"first"}, "/"});
  ASSERT_TRUE(first && *first);
  std::vector<std::string> seen;
  (*first)->set_handler([&](LaunchRequest request) { seen.push_back(request.args.at(0)); });

  // `2 << 20` is 2097152 bytes in one argument. This must be an error and not an empty pointer,
  // which would claim the launch was handed over.
  auto second = SingleInstanceGuard::acquire(folder.path(), "app", {{std::string(2 << 20, 'a')}, "/"});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), kLaunchTooLong);
  EXPECT_EQ(second.error().kind(), ErrorKind::too_large);  // start-up tells it from other failures by this
  EXPECT_TRUE(seen.empty());
}

TEST(SingleInstance, RequestsBeforeTheHandlerAreKeptAndOtherNamesAreApart) {
  TempFolder folder;
  auto first = SingleInstanceGuard::acquire(folder.path(), "app", {{"first"}, "/"});
  ASSERT_TRUE(first && *first);
  // Only success is asserted: the request is accepted although the first copy has no handler yet.
  ASSERT_TRUE(SingleInstanceGuard::acquire(folder.path(), "app", {{"early"}, "/a"}));

  auto other = SingleInstanceGuard::acquire(folder.path(), "app-test-1", {{"other"}, "/"});
  ASSERT_TRUE(other);
  EXPECT_TRUE(*other) << "another name is another running copy";

  std::vector<std::string> seen;
  (*first)->set_handler([&](LaunchRequest request) { seen.push_back(request.args.at(0)); });
  // There is no wait here, so `set_handler` must deliver the kept request before it returns.
  EXPECT_EQ(seen, std::vector<std::string>{"early"});
}
