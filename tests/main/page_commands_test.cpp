// The page's command list (notes/src/bridge/commands.json, which the page's client is
// compiled and tested against) names exactly the command table's commands, each for the
// window whose caller check it passes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/json.hpp"
#include "files/bounded_read.hpp"
#include "main/command_table.hpp"

using namespace vellumry;

namespace {

const char* window_of(Caller caller) { return caller == Caller::Sticky ? "sticky" : "notebook"; }

}  // namespace

TEST(PageCommands, ThePagesListIsTheCommandTable) {
  const auto text = read_regular_file(VELLUMRY_SOURCE_DIR "/notes/src/bridge/commands.json", 1 << 20, false);
  ASSERT_TRUE(text) << text.error();
  const auto list = parse_json_reporting(*text);
  ASSERT_TRUE(list) << list.error();
  ASSERT_TRUE(list->is_object());

  std::map<std::string, std::string> listed;
  for (const auto& [window, commands] : list->items()) {
    ASSERT_TRUE(window == "notebook" || window == "sticky") << window;
    ASSERT_TRUE(commands.is_object()) << window;
    for (const auto& [name, args] : commands.items()) {
      EXPECT_TRUE(args.is_array()) << name;
      EXPECT_TRUE(listed.emplace(name, window).second) << name << " is listed twice";
    }
  }

  std::map<std::string, std::string> table;
  for (const auto& entry : command_table()) table.emplace(std::string(entry.name), window_of(entry.caller));
  EXPECT_EQ(listed, table);
}
