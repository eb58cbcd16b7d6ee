// Navigation policy: top-level navigations go through the window's hook, and a page's
// request for a new window is reported and refused; the shell never opens one.
#include <webkit2/webkit2.h>

#include "common/url.hpp"
#include "shell/download_policy.hpp"
#include "shell/gtk/gtk_app.hpp"

namespace vellumry::shell::gtk {
namespace {

gboolean decide_policy(GtkWin& win, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string target = request ? webkit_uri_request_get_uri(request) : "";

  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    if (win.spec.on_new_window) win.spec.on_new_window(target);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // A page's own blob: address is a file it offers: saved as a download, never shown.
  if (is_application_blob(win.app->context(), target)) {
    if (win.spec.download_destination) {
      webkit_policy_decision_download(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  // A fragment change inside the shown document is no new document: the hook is not asked.
  const char* current = webkit_web_view_get_uri(win.view.get());
  auto from = current ? parse_url(current) : std::nullopt;
  auto to = parse_url(target);
  if (from && to && !to->fragment.empty() &&
      webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_RELOAD &&
      from->without_fragment() == to->without_fragment()) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }

  bool allow = win.spec.on_navigation ? win.spec.on_navigation(target) : true;
  if (allow) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  return decide_policy(*static_cast<GtkWin*>(data), decision, type);
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // A pop-up that bypassed the policy decision still never becomes a window.
  auto* win = static_cast<GtkWin*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri && win->spec.on_new_window) win->spec.on_new_window(uri);
  return nullptr;
}

}  // namespace

void connect_navigation(GtkWin& win) {
  g_signal_connect(win.view.get(), "decide-policy", G_CALLBACK(on_decide_policy), &win);
  g_signal_connect(win.view.get(), "create", G_CALLBACK(on_create), &win);
}

}  // namespace vellumry::shell::gtk
