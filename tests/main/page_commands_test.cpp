// The page's contract (notes/src/bridge/commands.json, which the page's client is compiled
// and tested against) names exactly the command table's commands, each for the window whose
// caller check it passes, with the arguments its row reads in that order and kind; and per
// window exactly the events the program sends it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/json.hpp"
#include "files/bounded_read.hpp"
#include "main/command_table.hpp"
#include "main/page_events.hpp"

using namespace vellumry;

namespace {

// "window name" to its arguments as "key: kind, ..." (empty for an event).
using Listing = std::map<std::string, std::string>;

const char* window_of(Caller caller) { return caller == Caller::Sticky ? "sticky" : "notebook"; }

// The contract's word for each kind.
const char* kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::Text: return "text";
    case ArgKind::Boolean: return "boolean";
    case ArgKind::Unsigned64: return "unsigned integer";
    case ArgKind::Json: return "json";
    case ArgKind::OptionalJson: return "optional json";
  }
  return "?";
}

void add_argument(std::string& args, std::string_view key, std::string_view kind) {
  args += (args.empty() ? "" : ", ") + std::string(key) + ": " + std::string(kind);
}

Listing program_listing() {
  Listing listing;
  for (const auto& entry : command_table()) {
    std::string& args = listing[window_of(entry.caller) + (" " + std::string(entry.name))];
    for (const auto& spec : entry.args()) add_argument(args, spec.key, kind_name(spec.kind));
  }
  for (auto event : kNotebookWindowEvents) listing["notebook " + std::string(event)];
  for (auto event : kStickyWindowEvents) listing["sticky " + std::string(event)];
  return listing;
}

// One failure per difference, naming it.
void expect_same(const Listing& contract, const Listing& program) {
  for (const auto& [name, args] : program) {
    auto listed = contract.find(name);
    if (listed == contract.end()) {
      ADD_FAILURE() << name << " is missing from the contract";
    } else {
      EXPECT_EQ(listed->second, args) << name;
    }
  }
  for (const auto& [name, args] : contract) {
    if (!program.contains(name)) ADD_FAILURE() << name << " is in the contract, not in the program";
  }
}

}  // namespace

TEST(PageCommands, ThePagesContractIsTheCommandTableAndTheEventsSent) {
  const auto text = read_regular_file(VELLUMRY_SOURCE_DIR "/notes/src/bridge/commands.json", 1 << 20, false);
  ASSERT_TRUE(text) << text.error();
  const auto contract = parse_json_reporting(*text);
  ASSERT_TRUE(contract) << contract.error();
  ASSERT_TRUE(contract->is_object());

  Listing listed;
  for (const auto& [window, page] : contract->items()) {
    ASSERT_TRUE(page.is_object() && page.size() == 2 && page.contains("commands") && page.contains("events")) << window;
    for (const auto& [name, args] : page["commands"].items()) {
      ASSERT_TRUE(args.is_object()) << name;
      std::string& read = listed[window + " " + name];
      for (const auto& [key, kind] : args.items()) {
        ASSERT_TRUE(kind.is_string()) << name << " " << key;
        add_argument(read, key, kind.get<std::string>());
      }
    }
    ASSERT_TRUE(page["events"].is_array()) << window;
    for (const auto& event : page["events"]) {
      ASSERT_TRUE(event.is_string()) << window;
      EXPECT_TRUE(listed.emplace(window + " " + event.get<std::string>(), "").second) << event << " is listed twice";
    }
  }
  expect_same(listed, program_listing());
}
