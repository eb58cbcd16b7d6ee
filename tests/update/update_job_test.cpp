// Loading an update job: the id form, job.json's members and the staged files checked
// against the signed manifest.
#include <gtest/gtest.h>

#include "crypto/sha256.hpp"
#include "support/temp_folder.hpp"
#include "support/update_feed.hpp"
#include "update/job/job.hpp"

namespace vellumry::update {
namespace {

using test_support::write_text;

// Checks load_update_job by staging a complete, valid job in a temporary folder, spoiling one part
// of it and comparing the refusal sentence. StagedJob keeps the job, manifest, signature and
// payload in memory, and its load writes all four under updates and the job id before calling the
// loader. Changes to the members must therefore come before load, while changes to the files on
// disk must come after it and be followed by a direct call to load_update_job.
constexpr const char* kLoadedJobId = "0f8e2a6c-1b3d-4e5f-9a7b-112233445566";

// The manifest is built and signed once, from the first payload. Changing payload later leaves the
// manifest describing the old bytes, which the integrity rows rely on; changing manifest calls for
// a new signature.
struct StagedJob {
  test_support::TempFolder temp;
  Json job;
  std::string manifest;
  std::string signature;
  std::string payload = "new program";
  std::filesystem::path folder() { return temp / "updates" / kLoadedJobId; }

  StagedJob() {
    // Kept as text rather than Json because the signature covers these exact bytes, and writing
    // the document out again could change them.
    manifest = compact_json(test_support::manifest_json("1.4.0", payload, now_ms()));
    signature = test_support::sign("stable-active.pem", manifest);
    // Each value here meets the loader's rules, so a table row that alters one member is refused
    // for that member alone.
    job = Json{{"id", kLoadedJobId},
               {"kind", "portable"},
               {"channel", "stable"},
               {"version", "1.4.0"},
               {"target", "/opt/app/vellumry"},
               {"oldHash", std::string(64, 'a')},
               {"oldPid", 1234},
               {"nonce", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"}};
  }
  // The id goes only to the loader; the files always land in folder(), which uses kLoadedJobId.
  // The final true asks for the freshness check.
  Result<UpdateJob> load(std::string_view id = kLoadedJobId) {
    write_text(folder() / "job.json", compact_json(job));
    write_text(folder() / "manifest.json", manifest);
    write_text(folder() / "manifest.json.sig", signature);
    write_text(folder() / "payload.exe", payload);
    return load_update_job(temp.path(), id, test_support::test_trust(), true);
  }
};

TEST(UpdateJobId, Form) {
  EXPECT_TRUE(is_job_id(kLoadedJobId));
  EXPECT_TRUE(is_job_id("0F8E2A6C-1B3D-4E5F-AA7B-112233445566"));
  // Each entry breaks the form in its own way: version digit 3 instead of 4, variant digit 7, a
  // hyphen missing with the length still 36, a letter outside hex, no text at all, and a path that
  // is also 36 characters long, so a check of length alone would let it through.
  for (const char* bad : {"0f8e2a6c-1b3d-3e5f-9a7b-112233445566", "0f8e2a6c-1b3d-4e5f-7a7b-112233445566",
                          "0f8e2a6c1b3d-4e5f-9a7b-1122334455667", "0f8e2a6c-1b3d-4e5f-9a7b-11223344556g", "",
                          "../../../../../../../../../../etc/pa"}) {
    EXPECT_EQ(test_support::error_text(update_job_dir("/data", bad)), "Invalid update job.") << bad;
  }
  EXPECT_EQ(update_job_dir("/data", kLoadedJobId).value(), std::filesystem::path("/data/updates") / kLoadedJobId);
}

TEST(UpdateJob, LoadTable) {
  struct Case {
    const char* name;
    std::function<void(StagedJob&)> change;
    const char* error;  // nullptr: loads
  };
  // Captures by copy, because the returned function runs long after key and value have gone out of
  // scope.
  auto job_member = [](const char* key, Json value) { return [=](StagedJob& s) { s.job[key] = value; }; };
  // A missing, empty or null kind loads, but another spelling is refused. oldPid must be a JSON
  // integer from 1 to 2147483647, so 2^31 and 1234.0 both fail. Channel dev is a known channel and
  // gets as far as the signature, where the stable key does not count; beta stops earlier. Turning
  // the payload's first n into N keeps its length, so only the hash can notice it.
  const std::vector<Case> cases = {
      {"as downloaded", [](StagedJob&) {}, nullptr},
      {"kind missing", [](StagedJob& s) { s.job.erase("kind"); }, nullptr},
      {"kind empty", job_member("kind", ""), nullptr},
      {"kind null", job_member("kind", nullptr), nullptr},
      {"kind Portable", job_member("kind", "Portable"), "Invalid installation kind."},
      {"oldPid 0", job_member("oldPid", 0), "Invalid update transaction."},
      {"oldPid -1", job_member("oldPid", -1), "Invalid update transaction."},
      {"oldPid 2^31", job_member("oldPid", 2147483648LL), "Invalid update transaction."},
      {"oldPid 1234.0", job_member("oldPid", 1234.0), "Invalid update transaction."},
      {"oldPid max", job_member("oldPid", 2147483647), nullptr},
      {"relative target", job_member("target", "app/vellumry"), "Invalid update transaction."},
      {"upper-case hash", job_member("oldHash", std::string(64, 'A')), "Invalid update transaction."},
      {"nonce short", job_member("nonce", "abc"), "Invalid update transaction."},
      {"id differs in case", job_member("id", "0F8E2A6C-1B3D-4E5F-9A7B-112233445566"), "Invalid update transaction."},
      {"channel beta", job_member("channel", "beta"), "Invalid update transaction."},
      {"channel dev", job_member("channel", "dev"), "Update signature did not match a trusted key."},
      {"not an object", [](StagedJob& s) { s.job = Json::array(); }, "Invalid update transaction."},
      {"version differs", job_member("version", "1.4.1"), "Update job version mismatch."},
      {"signature of 257 bytes", [](StagedJob& s) { s.signature += std::string(257 - s.signature.size(), ' '); },
       "Invalid update metadata size."},
      {"payload changed", [](StagedJob& s) { s.payload[0] = 'N'; }, "Downloaded update failed its integrity check."},
      {"payload longer", [](StagedJob& s) { s.payload += "!"; }, "Downloaded update failed its integrity check."},
      {"installed without setup", job_member("kind", "installed"), "The installed update is missing its signed setup."},
  };
  for (const auto& c : cases) {
    // A fresh job with its own folder for each row, so no change leaks into the next one.
    StagedJob s;
    c.change(s);
    auto job = s.load();
    if (c.error) {
      EXPECT_EQ(test_support::error_text(job), c.error) << c.name;
    } else {
      ASSERT_TRUE(job) << c.name << ": " << job.error();
      EXPECT_EQ(job->manifest.version, "1.4.0");
      EXPECT_EQ(job->payload, s.folder() / "payload.exe");
    }
  }
}

TEST(UpdateJob, AnUnreadableFileIsRefusedInTheUpdatesWords) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> spoil;
    const char* error;
  };
  auto make_folder = [](const char* name) {
    return [=](const fs::path& folder) {
      // The file has to go first, since a folder cannot be created under a name that is taken.
      fs::remove(folder / name);
      fs::create_directory(folder / name);
    };
  };
  const std::vector<Case> cases = {
      {"job.json missing", [](const fs::path& f) { fs::remove(f / "job.json"); }, "Invalid update state."},
      {"job.json not JSON", [](const fs::path& f) { write_text(f / "job.json", "{"); }, "Invalid update state."},
      {"job.json a folder", make_folder("job.json"), "Invalid update state."},
      {"manifest.json missing", [](const fs::path& f) { fs::remove(f / "manifest.json"); },
       "No such file or directory (os error 2)"},
      {"manifest.json a folder", make_folder("manifest.json"), "Updates require a regular executable file."},
      {"payload a link",
       [](const fs::path& f) {
         // The link leads to the real payload with the right bytes, so the refusal is about the
         // link and not the content.
         fs::rename(f / "payload.exe", f / "real.exe");
         fs::create_symlink(f / "real.exe", f / "payload.exe");
       },
       "Updates require a regular executable file."},
  };
  for (const auto& c : cases) {
    StagedJob s;
    // Writes the files and also shows that the job is good before it is spoiled.
    ASSERT_TRUE(s.load()) << c.name;
    c.spoil(s.folder());
    // Calls the loader directly, because s.load() would write the files again and undo the damage.
    auto job = load_update_job(s.temp.path(), kLoadedJobId, test_support::test_trust(), true);
    EXPECT_EQ(test_support::error_text(job), c.error) << c.name;
  }
}

TEST(UpdateJob, UpperCaseIdLoadsWhenWrittenTheSameWay) {
  StagedJob s;
  const std::string upper = "0F8E2A6C-1B3D-4E5F-9A7B-112233445566";
  // The id inside job.json must equal the requested one letter for letter. The table above refuses
  // this same upper-case id when the job is requested in lower case; here both sides agree.
  s.job["id"] = upper;
  // Written by hand because StagedJob::load knows only the lower-case folder.
  write_text(s.temp / "updates" / upper / "job.json", compact_json(s.job));
  write_text(s.temp / "updates" / upper / "manifest.json", s.manifest);
  write_text(s.temp / "updates" / upper / "manifest.json.sig", s.signature);
  write_text(s.temp / "updates" / upper / "payload.exe", s.payload);
  EXPECT_TRUE(load_update_job(s.temp.path(), upper, test_support::test_trust(), true));
}

TEST(UpdateJob, FreshnessOnlyWhenAsked) {
  StagedJob s;
  // 91 days are 7,862,400,000 ms, one day past the limit of 90. The LL keeps the product out of
  // int, where it would overflow. The manifest is signed again below, since its bytes have
  // changed.
  s.manifest = compact_json(test_support::manifest_json("1.4.0", s.payload, now_ms() - 91LL * 86'400'000));
  s.signature = test_support::sign("stable-active.pem", s.manifest);
  EXPECT_EQ(test_support::error_text(s.load()), "Update feed is expired or dated in the future.");
  // Reads the files the call above left on disk; only the last argument differs.
  EXPECT_TRUE(load_update_job(s.temp.path(), kLoadedJobId, test_support::test_trust(), false));
}

}  // namespace
}  // namespace vellumry::update
