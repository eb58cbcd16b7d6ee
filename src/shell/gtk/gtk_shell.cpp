// Builds the GTK shell: GTK start-up, the default window icon, and the App the shell runs.
#include "shell/gtk/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "assets/ico.hpp"
#include "shell/gtk/gtk_app.hpp"
#include "shell/gtk/gtk_gl_policy.hpp"

namespace vellumry::shell {
namespace {

class GtkShell final : public Shell {
 public:
  GtkShell(std::shared_ptr<gtk::GtkApp> app, SetupStep setup) : app_(std::move(app)), setup_(std::move(setup)) {}
  std::shared_ptr<App> app() override { return app_; }
  Result<int> run(RunEventHandler on_run_event) override {
    return app_->run(std::move(on_run_event), std::move(setup_));
  }

 private:
  std::shared_ptr<gtk::GtkApp> app_;
  SetupStep setup_;
};

void warn_no_icon(const char* reason) {
  std::fprintf(stderr, "warning: the window icon could not be loaded: %s\n", reason);
}

void load_default_icon(const AppContext& context) {
  if (!context.default_window_icon) return;
  // The .ico holds PNG images, which GdkPixbuf's ICO loader refuses: load the PNG inside.
  auto png = assets::png_from_ico(*context.default_window_icon, 256);
  if (!png) {
    warn_no_icon(png.error().text().c_str());
    return;
  }
  gtk::ErrorOut error;
  gtk::GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", error.out()));
  if (loader &&
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png->data()), png->size(), error.out()) &&
      gdk_pixbuf_loader_close(loader.get(), error.out())) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_default_icon(icon);
  }
  if (error) warn_no_icon(error.message());
}

}  // namespace

Result<std::unique_ptr<Shell>> build_gtk_shell(ShellConfig config) {
  gdk_set_program_class(config.context.identifier.c_str());
  // Sticky windows need global positions and keep-above, which GTK 3 has only on X11:
  // prefer it (XWayland on a Wayland session). An explicit GDK_BACKEND still decides.
  gdk_set_allowed_backends("x11,wayland");
  const auto probe = gtk::draw_without_gl_unless_composited();
  if (!gtk_init_check(nullptr, nullptr)) return fail("no display is available");
  load_default_icon(config.context);
  auto app = std::make_shared<gtk::GtkApp>(std::move(config.context), std::move(config.invoke_handler));
  app->set_exit_when_no_window(config.exit_when_no_window);
  return std::unique_ptr<Shell>(new GtkShell(std::move(app), std::move(config.setup)));
}

bool webview_runtime_available() {
  // The reply-capable script message handlers this program needs arrived in 2.40.
  return webkit_get_major_version() > 2 || (webkit_get_major_version() == 2 && webkit_get_minor_version() >= 40);
}

}  // namespace vellumry::shell
