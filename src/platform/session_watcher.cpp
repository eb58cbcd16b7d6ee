#include "platform/session_watcher.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace vellumry::platform {

namespace {

constexpr const char* kLogin1 = "org.freedesktop.login1";
constexpr const char* kLogin1Path = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr int kCallTimeoutMs = 5000;

std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

}  // namespace

struct SessionWatcher::Impl {
  std::function<void()> on_lock;
  Options options;

  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
  std::atomic<bool> stopping{false};

  mutable std::mutex mutex;
  mutable std::condition_variable ready_changed;
  bool ready = false;

  // Watcher thread only.
  GDBusConnection* system = nullptr;
  GDBusConnection* session = nullptr;
  std::vector<std::pair<GDBusConnection*, guint>> subscriptions;
  int inhibitor = -1;

  ~Impl() {
    if (loop) g_main_loop_unref(loop);
    if (context) g_main_context_unref(context);
  }

  void report(const std::string& text) const {
    if (options.report) {
      options.report(text);
    } else {
      std::fprintf(stderr, "Vellumry: %s\n", text.c_str());
    }
  }

  GDBusConnection* connect(const std::optional<std::string>& address, GBusType type, const char* name) {
    GError* error = nullptr;
    gchar* resolved = nullptr;
    if (address) {
      resolved = g_strdup(address->c_str());
    } else if (type == G_BUS_TYPE_SESSION && !g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
      // Without a session address GLib would start a bus of its own (dbus-launch) that
      // outlives the program; only the desktop's bus at its standard place is used.
      const char* runtime = g_getenv("XDG_RUNTIME_DIR");
      std::string socket = runtime ? std::string(runtime) + "/bus" : std::string();
      if (!socket.empty() && g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) {
        resolved = g_strdup(("unix:path=" + socket).c_str());
      } else {
        error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no session bus address is set");
      }
    } else {
      resolved = g_dbus_address_get_for_bus_sync(type, nullptr, &error);
    }
    if (!resolved) {
      report(std::string("The ") + name + " bus cannot be found, so it is not watched: " + take_error(error));
      return nullptr;
    }
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(resolved, flags, nullptr, nullptr, &error);
    g_free(resolved);
    if (!connection) {
      report(std::string("The ") + name + " bus cannot be reached, so it is not watched: " + take_error(error));
      return nullptr;
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
  }

  void subscribe(GDBusConnection* connection, const char* sender, const char* interface, const char* member,
                 const char* path, GDBusSignalCallback callback) {
    guint id = g_dbus_connection_signal_subscribe(connection, sender, interface, member, path, nullptr,
                                                  G_DBUS_SIGNAL_FLAGS_NONE, callback, this, nullptr);
    subscriptions.emplace_back(connection, id);
  }

  GVariant* call(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
                 const char* method, GVariant* parameters, const char* reply_type, std::string& error_text) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, destination, path, interface, method, parameters,
                                                  G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  kCallTimeoutMs, nullptr, &error);
    if (!reply) error_text = take_error(error);
    return reply;
  }

  // The logind object of this login's session.
  std::optional<std::string> find_session_path() {
    std::string error_text;
    GVariant* reply = call(system, kLogin1, kLogin1Path, kManager, "GetSessionByPID",
                           g_variant_new("(u)", static_cast<guint32>(getpid())), "(o)", error_text);
    // A program started outside the session's own process group (a user service, for
    // example) still belongs to the user's display session.
    if (!reply)
      reply =
          call(system, kLogin1, kLogin1Path, kManager, "GetSession", g_variant_new("(s)", "auto"), "(o)", error_text);
    if (!reply) {
      report("The login session cannot be found, so a session lock does not lock the notebook: " + error_text);
      return std::nullopt;
    }
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string result(path);
    g_variant_unref(reply);
    return result;
  }

  // Holds the system's suspend back until the notebook is locked.
  void take_inhibitor() {
    if (inhibitor >= 0 || !system) return;
    GError* error = nullptr;
    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        system, kLogin1, kLogin1Path, kManager, "Inhibit",
        g_variant_new("(ssss)", "sleep", "Vellumry", "Locks the notebook before the system sleeps", "delay"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &fds, nullptr, &error);
    if (!reply) {
      report("No sleep delay could be taken, so the system may sleep before the notebook locks: " + take_error(error));
      return;
    }
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    int fd = fds ? g_unix_fd_list_get(fds, index, &error) : -1;
    if (fds) g_object_unref(fds);
    if (fd < 0) {
      report("The sleep delay arrived without its handle: " + take_error(error));
      return;
    }
    inhibitor = fd;
  }

  void release_inhibitor() {
    if (inhibitor >= 0) close(inhibitor);
    inhibitor = -1;
  }

  // Every AddMatch sent so far has been applied once the bus answers a later call.
  void round_trip(GDBusConnection* connection) {
    std::string ignored;
    if (GVariant* reply = call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetId", nullptr, "(s)", ignored)) {
      g_variant_unref(reply);
    }
  }

  static void on_session_lock(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                              gpointer self) {
    static_cast<Impl*>(self)->on_lock();
  }

  static void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean starting = FALSE;
    g_variant_get(parameters, "(b)", &starting);
    if (starting) {
      self->on_lock();
      self->release_inhibitor();  // the suspend may go on now
    } else {
      self->take_inhibitor();  // ready for the next one
    }
  }

  static void on_screen_saver(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean active = FALSE;
    g_variant_get(parameters, "(b)", &active);
    if (active) static_cast<Impl*>(self)->on_lock();
  }

  void watch_system_bus() {
    system = connect(options.system_bus_address, G_BUS_TYPE_SYSTEM, "system");
    if (!system) return;
    // The sender is logind's well-known name, so no other client can fake these signals.
    if (auto path = find_session_path()) subscribe(system, kLogin1, kSession, "Lock", path->c_str(), on_session_lock);
    subscribe(system, kLogin1, kManager, "PrepareForSleep", kLogin1Path, on_prepare_for_sleep);
    take_inhibitor();
    round_trip(system);
  }

  void watch_session_bus() {
    session = connect(options.session_bus_address, G_BUS_TYPE_SESSION, "session");
    if (!session) return;
    subscribe(session, kScreenSaver, kScreenSaver, "ActiveChanged", nullptr, on_screen_saver);
    round_trip(session);
  }

  void run() {
    g_main_context_push_thread_default(context);
    watch_system_bus();
    watch_session_bus();
    {
      std::lock_guard lock(mutex);
      ready = true;
    }
    ready_changed.notify_all();
    if (!stopping) g_main_loop_run(loop);
    for (auto [connection, id] : subscriptions) g_dbus_connection_signal_unsubscribe(connection, id);
    subscriptions.clear();
    release_inhibitor();
    for (GDBusConnection* connection : {system, session}) {
      if (!connection) continue;
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    system = session = nullptr;
    // Drop what the closed connections still queued for this context.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
  }
};

Result<std::unique_ptr<SessionWatcher>> SessionWatcher::start(std::function<void()> on_lock) {
  return start(std::move(on_lock), Options{});
}

Result<std::unique_ptr<SessionWatcher>> SessionWatcher::start(std::function<void()> on_lock, Options options) {
  auto impl = std::make_shared<Impl>();
  impl->on_lock = std::move(on_lock);
  impl->options = std::move(options);
  impl->context = g_main_context_new();
  impl->loop = g_main_loop_new(impl->context, FALSE);
  try {
    impl->thread = std::thread([raw = impl.get()] { raw->run(); });
  } catch (const std::system_error& error) {
    return fail(std::string("The session lock watcher could not start: ") + error.what() + ".");
  }
  return std::unique_ptr<SessionWatcher>(new SessionWatcher(std::move(impl)));
}

SessionWatcher::~SessionWatcher() {
  impl_->stopping = true;
  // Quit from inside the loop, so that a quit sent before the loop runs is not lost.
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      impl_->loop, nullptr);
  g_source_attach(source, impl_->context);
  g_source_unref(source);
  if (impl_->thread.joinable()) impl_->thread.join();
}

bool SessionWatcher::wait_ready(std::chrono::milliseconds bound) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->ready_changed.wait_for(lock, bound, [&] { return impl_->ready; });
}

}  // namespace vellumry::platform
