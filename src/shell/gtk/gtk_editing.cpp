// What the engine itself offers around editing. Its context menu keeps only editing and
// spelling items: "Reload" would lock the notebook and link items would open or download
// outside the shell's own handling, while the page's own menu handles notes and folders.
// Spelling is checked in every user language that has a dictionary.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/gtk/gtk_app.hpp"

namespace vellumry::shell::gtk {
namespace {

bool editing_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS: return true;
    default: return false;
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> dropped;
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    if (webkit_context_menu_item_is_separator(item)) continue;
    if (!editing_action(webkit_context_menu_item_get_stock_action(item))) dropped.push_back(item);
  }
  for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);
  // Separators left at the ends or side by side carry no meaning once their neighbours are gone.
  bool previous_separator = true;
  std::vector<WebKitContextMenuItem*> separators;
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && (previous_separator || node->next == nullptr)) separators.push_back(item);
    previous_separator = separator;
  }
  for (WebKitContextMenuItem* item : separators) webkit_context_menu_remove(menu, item);
  // An empty menu is not shown at all.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

bool has_dictionary(const std::string& language) {
  for (const char* folder : {"/usr/share/hunspell/", "/usr/share/myspell/"}) {
    if (g_file_test((folder + language + ".dic").c_str(), G_FILE_TEST_EXISTS)) return true;
  }
  return false;
}

}  // namespace

void connect_engine_menu(GtkWin& win) {
  g_signal_connect(win.view.get(), "context-menu", G_CALLBACK(on_context_menu), &win);
}

void enable_spell_checking(WebKitWebContext* context) {
  std::vector<std::string> languages;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
    std::string language = *name;
    // Locale names such as "en_US.UTF-8" or "de_DE@euro" name the dictionary before the dot or "@".
    if (language.find_first_of(".@") != std::string::npos) continue;
    if (language == "C" || language == "POSIX" || !has_dictionary(language)) continue;
    if (std::find(languages.begin(), languages.end(), language) == languages.end()) languages.push_back(language);
  }
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  std::vector<const char*> names;
  names.reserve(languages.size() + 1);
  for (const std::string& language : languages) names.push_back(language.c_str());
  names.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, names.data());
}

}  // namespace vellumry::shell::gtk
