/*
 * Tests the page shown while an update is applied and the mode that runs the apply behind a
 * window. The page tests decode the data URL and compare its HTML text. The mode tests build a
 * ModeRun, replace the dependencies that matter to the case, call run_apply_update_mode, then
 * check the exit code, the error boxes and the fake window's log. One test runs a whole portable
 * apply with shell scripts as the old and new versions. The last drives the status reporter
 * directly, one word at a time.
 */
#include "update/apply/apply_mode.hpp"

#include <gtest/gtest.h>

#include "apply_fixture.hpp"
#include "crypto/base64.hpp"
#include "support/fake_shell.hpp"
#include "update/apply/progress_page.hpp"

namespace vellumry::update {
namespace {

using test_support::kId;
using test_support::PortableJob;
using test_support::read_text;
using test_support::write_health;

// A body that is not valid base64 decodes to an empty string, so the caller's text searches fail
// instead of the test crashing.
std::string decoded(const std::string& url) {
  const std::string prefix = "data:text/html;charset=utf-8;base64,";
  EXPECT_TRUE(url.starts_with(prefix));
  return crypto::base64_decode(url.substr(prefix.size())).value_or("");
}

TEST(UpdateProgressPage, PhaseTextsEscapingAndStaticPage) {
  // The last two rows pin the fallback: a word without a text of its own, such as "opened" or the
  // empty word, gives the "starting" text.
  const std::pair<const char*, const char*> phases[] = {
      {"starting", "Getting the update ready…"},
      {"preparing", "Keeping a recovery copy of the current version…"},
      {"waiting", "Waiting for Vellumry to finish saving and close…"},
      {"installing", "Installing the update…"},
      {"opening", "Opening the new version…"},
      {"restoring", "The new version did not start. Restoring the previous one…"},
      {"opened", "Getting the update ready…"},
      {"", "Getting the update ready…"},
  };
  for (auto [word, text] : phases) {
    std::string page = decoded(update_progress_page("1.4.0", word, "<svg/>"));
    EXPECT_NE(page.find(std::string("<p>") + text + " Vellumry reopens when it’s ready; your notes are kept.</p>"),
              std::string::npos)
        << word;
  }
  // Quotes are escaped as well as angle brackets, so the result can also stand inside an
  // attribute. The ampersand becomes &#38; once; the ampersands that the other replacements bring
  // in are not escaped again.
  EXPECT_EQ(escape_html("<a href=\"x\">'&'</a> ok"), "&#60;a href=&#34;x&#34;&#62;&#39;&#38;&#39;&#60;/a&#62; ok");

  // The version carries markup on purpose: the header below must show it as &#60;b&#62;.
  std::string page = decoded(update_progress_page("1.4.0-dev.1<b>", "waiting", "<svg/>"));
  EXPECT_EQ(page, update_progress_html("1.4.0-dev.1<b>", "waiting", "<svg/>"));
  EXPECT_TRUE(
      page.starts_with("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta "
                       "http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
                       "style-src 'unsafe-inline'\"><title>Updating Vellumry</title><style>"));
  EXPECT_NE(page.find("<body role=\"status\"><header><img src=\"data:image/svg+xml;base64," +
                      crypto::base64_encode("<svg/>") +
                      "\" alt=\"\"><h1>Updating Vellumry<small>Version 1.4.0-dev.1&#60;b&#62;</small></h1></header>"
                      "<div class=\"bar\" aria-hidden=\"true\"></div><p>"),
            std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("@media (prefers-reduced-motion:reduce){.bar::after{animation:none;width:100%;opacity:.45}}"),
            std::string::npos);
}

// The default dependencies make every run fail at loading the job, so a test that should get
// further must replace load_job and executable_path. The lambdas capture this, so a ModeRun must
// stay where it was built while its deps are in use.
struct ModeRun {
  std::vector<std::pair<std::string, std::string>> boxes;
  std::shared_ptr<shell::FakeApp> app;
  ApplyModeDeps deps;
  explicit ModeRun(update::ApplyTimings timings = {}) {
    deps.runtime_available = [] { return true; };
    deps.build_shell = [this](shell::ShellConfig config) -> Result<std::unique_ptr<shell::Shell>> {
      // The mode hides its window while work may still be going on, so the shell must not quit for
      // want of a window.
      EXPECT_FALSE(config.exit_when_no_window);
      auto shell = std::make_unique<shell::FakeShell>(std::move(config));
      // Taken before the shell is handed over as a plain Shell; the shared pointer lets a test
      // inspect the windows after the mode has returned.
      app = shell->fake();
      return std::unique_ptr<shell::Shell>(std::move(shell));
    };
    deps.version = "1.4.0";
    deps.icon_svg = "<svg/>";
    deps.load_job = [](const std::filesystem::path&, const std::string&, bool) -> Result<update::UpdateJob> {
      return fail("Invalid update job.");
    };
    deps.executable_path = [] { return Result<std::filesystem::path>(std::filesystem::path("/nowhere/vellumry")); };
    deps.report_error = [this](const std::string& caption, const std::string& text) {
      boxes.emplace_back(caption, text);
    };
    deps.missing_runtime_text = "missing runtime";
    deps.health_limit = std::chrono::milliseconds(1500);
    deps.timings = timings;
  }
  // Empty when no fake shell was built, as when a test replaces build_shell.
  std::vector<std::string> log() { return app ? app->log() : std::vector<std::string>{}; }
};

TEST(ApplyMode, WindowPathAppliesAndOnlyTheApplyThreadDecidesTheExitCode) {
  // The fake shell's loop returns at once, as a loop with no window would: the mode must
  // still wait for the apply and end with its code.
  PortableJob p(write_health(test_support::kNonce) + "\nexec sleep 30");
  // The fixture's short timings fit the limit above: health settles for 600 ms, within the 1500 ms
  // allowed.
  ModeRun run(p.options.timings);
  run.deps.load_job = [&](const std::filesystem::path&, const std::string& id, bool fresh) {
    EXPECT_EQ(id, kId);
    EXPECT_TRUE(fresh);
    return Result<update::UpdateJob>(p.job);
  };
  // The running program must be the job's staged payload; with any other path the apply is
  // refused, as the failure test below shows.
  run.deps.executable_path = [&] { return Result<std::filesystem::path>(p.job.payload); };
  EXPECT_EQ(run_apply_update_mode(kId, p.temp / "data", run.deps), 0);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(read_text(p.folder / "result.json"), R"({"status":"complete","version":"1.4.0"})");
  auto window = run.app->window("update");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->spec.title, "Updating Vellumry");
  EXPECT_EQ(std::make_pair(window->spec.width, window->spec.height), std::make_pair(400, 176));
  EXPECT_FALSE(window->spec.closable);
  EXPECT_FALSE(window->spec.decorations);
  EXPECT_FALSE(window->spec.resizable);
  EXPECT_TRUE(window->spec.data_dir.empty());
  // The first hide comes with the word "opened", the second from the mode's own end, which hides
  // the window even when no job was loaded.
  EXPECT_EQ(run.log(), (std::vector<std::string>{"create update", "load_url update", "load_url update", "hide update",
                                                 "hide update"}));
  // Had "opened" loaded a page, the fallback text "Getting the update ready…" would stand here
  // instead.
  EXPECT_NE(decoded(window->url).find("Opening the new version…"), std::string::npos) << "opened keeps the page";

  run.app->request_close("update");
  run.app->drain();
  EXPECT_TRUE(run.app->has_window("update")) << "a close request is refused";
}

TEST(ApplyMode, FailuresShowTheBoxAndEndWithOne) {
  const std::string caption = kUpdateFailedCaption;
  {
    ModeRun run;
    EXPECT_EQ(run_apply_update_mode("not-a-job", "/data", run.deps), 1);
    EXPECT_EQ(run.boxes, (std::vector<std::pair<std::string, std::string>>{{caption, "Invalid update job."}}));
    // The window is created before the job is loaded, so a bad job still has a window to hide.
    EXPECT_EQ(run.log(), (std::vector<std::string>{"create update", "hide update"}));
  }
  {
    ModeRun run;  // no window shell: the same apply, headless
    run.deps.build_shell = [](shell::ShellConfig) -> Result<std::unique_ptr<shell::Shell>> {
      return fail("no display");
    };
    EXPECT_EQ(run_apply_update_mode("x", "/data", run.deps), 1);
    EXPECT_EQ(run.boxes, (std::vector<std::pair<std::string, std::string>>{{caption, "Invalid update job."}}));
  }
  // A portable job stops at the missing runtime. An installed one gets past that check and is
  // refused later, because /nowhere/vellumry is not its payload /elsewhere/payload.exe; that
  // different message proves it went on.
  for (bool installed_kind : {false, true}) {
    ModeRun run;  // no browser engine: only an installed job goes on
    run.deps.runtime_available = [] { return false; };
    run.deps.load_job = [&](const std::filesystem::path&, const std::string&, bool) {
      update::UpdateJob job;
      job.kind = installed_kind ? update::InstallKind::installed : update::InstallKind::portable;
      job.payload = "/elsewhere/payload.exe";
      return Result<update::UpdateJob>(job);
    };
    EXPECT_EQ(run_apply_update_mode("x", "/data", run.deps), 1);
    // Fatal on failure, since the next line reads the first box.
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].second,
              installed_kind ? "Only the verified staged executable may apply this update." : "missing runtime");
  }
}

TEST(ApplyMode, ReporterWordsMoveTheWindowThroughItsPhases) {
  ModeRun run;
  shell::FakeShell shell(shell::ShellConfig{});
  auto app = shell.fake();
  ASSERT_TRUE(app->create_window(update_window_spec(update_progress_page("1.4.0", "starting", "<svg/>"))));
  for (const char* word : {"waiting", "opened", "bogus", "restoring"}) {
    update_status_reporter(*app, true, run.deps, word);
  }
  // After creation, "waiting" loads a page, "opened" only hides, "bogus" leaves no entry, and
  // "restoring" loads its page and shows the window again, since "opened" had hidden it.
  EXPECT_EQ(app->log(), (std::vector<std::string>{"create update", "load_url update", "hide update", "load_url update",
                                                  "show update"}));
  EXPECT_NE(decoded(app->window("update")->url).find("Restoring the previous one…"), std::string::npos);
  update_status_reporter(*app, false, run.deps, "waiting");
  EXPECT_EQ(app->log().size(), 5u) << "without a window the reporter does nothing";
}

}  // namespace
}  // namespace vellumry::update
