// Web contexts, one per web view data folder: the application scheme registered as
// secure and CORS-enabled, the context's certificate exceptions (the test program's fake
// servers), and, when the engine arguments name a debugging port (test mode), the remote
// inspector and WebDriver automation, and the program's module for its web processes.
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "shell/gtk/gtk_app.hpp"
#include "shell/gtk/gtk_shell.hpp"

// The web process module's bytes, embedded by the build (cmake/WebExtension.cmake).
namespace vellumry::net::embedded {
extern const char kPageExtension[];
extern const std::size_t kPageExtensionSize;
}  // namespace vellumry::net::embedded

namespace vellumry::shell::gtk {
namespace {

std::optional<int> debugging_port(const std::optional<std::string>& browser_args) {
  if (!browser_args) return std::nullopt;
  static constexpr std::string_view kSwitch = "--remote-debugging-port=";
  auto at = browser_args->find(kSwitch);
  if (at == std::string::npos) return std::nullopt;
  int port = std::atoi(browser_args->c_str() + at + kSwitch.size());
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<GtkApp*>(data)->handle_scheme_request(request);
}

// Lets pages reach a server with this certificate at this host, whatever its issuer.
void allow_certificates(WebKitWebContext* web_context, const std::vector<PageTlsException>& exceptions) {
  for (const auto& exception : exceptions) {
    GError* error = nullptr;
    GObjectPtr<GTlsCertificate> certificate(
        g_tls_certificate_new_from_pem(exception.certificate_pem.c_str(), -1, &error));
    if (!certificate) {
      g_printerr("Vellumry: a built-in certificate for %s could not be read: %s\n", exception.host.c_str(),
                 error ? error->message : "unknown error");
      g_clear_error(&error);
      continue;
    }
    webkit_web_context_allow_tls_certificate_for_host(web_context, certificate.get(), exception.host.c_str());
  }
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkApp*>(data)->automation_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  ApplicationInfoPtr info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), "Vellumry");
  webkit_application_info_set_version(info.get(), 0, 0, 0);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

}  // namespace

WebKitWebContext* GtkApp::context_for(const WindowSpec& spec) {
  const std::string key = spec.data_dir.string();
  if (auto it = contexts_.find(key); it != contexts_.end()) return it->second.get();

  if (auto port = debugging_port(spec.browser_args); port && !automation_) {
    // The driver starts us with its own inspector address; keep it when present.
    if (!g_getenv("WEBKIT_INSPECTOR_SERVER")) {
      std::string address = "127.0.0.1:" + std::to_string(*port);
      g_setenv("WEBKIT_INSPECTOR_SERVER", address.c_str(), TRUE);
    }
    automation_ = true;
  }

  std::string data = (spec.data_dir / "data").string();
  std::string cache = (spec.data_dir / "cache").string();
  // No data folder: a web view that keeps nothing on disk (the update window).
  GObjectPtr<WebKitWebsiteDataManager> manager(
      spec.data_dir.empty() ? webkit_website_data_manager_new_ephemeral()
                            : webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                              "base-cache-directory", cache.c_str(), nullptr));
  GObjectPtr<WebKitWebContext> web_context(webkit_web_context_new_with_website_data_manager(manager.get()));

  if (context_.page_extension_folder) {
    webkit_web_context_set_web_extensions_directory(web_context.get(), context_.page_extension_folder->c_str());
  }
  webkit_web_context_register_uri_scheme(web_context.get(), context_.scheme.c_str(), on_scheme_request, this, nullptr);
  enable_spell_checking(web_context.get());
  connect_downloads(web_context.get(), this);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, context_.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context_.scheme.c_str());
  allow_certificates(web_context.get(), context_.page_tls_exceptions);

  if (automation_ && debugging_port(spec.browser_args)) {
    webkit_web_context_set_automation_allowed(web_context.get(), TRUE);
    g_signal_connect(web_context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }
  return contexts_.emplace(key, std::move(web_context)).first->second.get();
}

WebKitWebView* GtkApp::automation_view() {
  GtkWin* main = find("main");
  return main ? main->view.get() : nullptr;
}

}  // namespace vellumry::shell::gtk

namespace vellumry::shell {

std::string_view page_extension_module() { return {net::embedded::kPageExtension, net::embedded::kPageExtensionSize}; }

}  // namespace vellumry::shell
