// The session watcher against a private dbus-daemon, with a fake logind and a fake
// screen saver that own their well-known names there.
#include "platform/session_watcher.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "support/temp_folder.hpp"

using namespace vellumry;
using namespace std::chrono_literals;

namespace {

// Both session lookups of the fake logind answer with this path, so a `Lock` signal from it is the
// one the watcher has to obey.
constexpr const char* kOwnSession = "/org/freedesktop/login1/session/_31";

// A dbus-daemon of our own, ended with the test.
class PrivateBus {
 public:
  // Writes a configuration, starts the daemon and blocks until it prints its address, so a bus
  // with an address is ready for connections. On failure the address stays empty, which the tests
  // assert against first.
  PrivateBus() {
    const auto config = folder_.path() / "bus.conf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the daemon can read it. The policy lets any connection own any name, which the fakes
    // rely on.
    std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" << folder_.path().string()
                          << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      // Its complaints about resource limits are noise here.
      int null_fd = open("/dev/null", O_WRONLY);
      if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      const std::string config_arg = "--config-file=" + config.string();
      // The address goes to descriptor 1, which is now the pipe. `--nofork` keeps the daemon under
      // the id that `fork` returned, so the destructor signals and reaps the right process.
      execlp("dbus-daemon", "dbus-daemon", config_arg.c_str(), "--nofork", "--print-address=1",
             static_cast<char*>(nullptr));
      // Reached only when exec fails. `_exit` skips the exit handlers and buffered output copied
      // from the test program; the closing pipe then ends the parent's read with an empty line.
      _exit(127);
    }
    // With our own writing end still open, the read below would never see the end of the pipe if
    // the daemon failed to start.
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    address_ = line;
  }
  ~PrivateBus() {
    // `pid_` is still -1 after a failed `pipe` or `fork`, and `kill(-1, ...)` would signal every
    // process we are allowed to reach.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  test_support::TempFolder folder_;
  pid_t pid_ = -1;
  std::string address_;
};

// The message-bus flag makes GIO say hello to the daemon and receive a unique name. The caller
// owns the returned reference; on failure the test is marked failed and null comes back.
GDBusConnection* connect(const std::string& address) {
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* connection =
      g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
  EXPECT_NE(connection, nullptr) << address;
  return connection;
}

// The daemon takes the messages of one connection in order, so once this reply is back, it has
// also dealt with whatever the connection sent earlier.
void round_trip(GDBusConnection* connection) {
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

void own_name(GDBusConnection* connection, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(reply, nullptr) << name;
  g_variant_unref(reply);
}

// A null destination broadcasts the signal to those who subscribed. The call takes over a freshly
// made `args`, so callers do not free it; null stands for a signal without arguments. The flush
// sends the message out before returning instead of leaving it queued.
void emit(GDBusConnection* connection, const char* path, const char* interface, const char* member, GVariant* args) {
  ASSERT_TRUE(g_dbus_connection_emit_signal(connection, nullptr, path, interface, member, args, nullptr));
  g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

// logind's Manager as far as the watcher uses it: finding the session and sleep delays.
class FakeLogind {
 public:
  // Selects which lookups succeed: `ByPid` answers both, `DisplaySessionOnly` refuses the process
  // id but answers `GetSession("auto")`, and `None` refuses both. `Inhibit` works in all three.
  enum class Sessions { ByPid, DisplaySessionOnly, None };

  FakeLogind(const std::string& address, Sessions sessions) : sessions_(sessions) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // GIO delivers method calls in the context that is the thread's default at registration.
    // Pushing our own here sends them to the loop of `thread_`, so the fake can answer while the
    // test thread is blocked.
    g_main_context_push_thread_default(context_);
    connection_ = connect(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(R"(<node>
      <interface name="org.freedesktop.login1.Manager">
        <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
        <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
        <method name="Inhibit">
          <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
          <arg type="s" direction="in"/><arg type="h" direction="out"/>
        </method>
      </interface></node>)",
                                                       nullptr);
    static const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/login1", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // The name is taken after the object is registered, so nobody who finds logind on the bus can
    // find it without its methods.
    own_name(connection_, "org.freedesktop.login1");
    g_main_context_pop_thread_default(context_);
    thread_ = std::thread([this] {
      // The default context belongs to a thread, so the push made in the constructor does not
      // count here.
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~FakeLogind() {
    // The loop is stopped and its thread joined before anything is released, so `on_method` can no
    // longer touch the members. That is also why `delays_` needs no lock below.
    g_main_loop_quit(loop_);
    thread_.join();
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    for (int fd : delays_) close(fd);
  }

  GDBusConnection* connection() const { return connection_; }

  // The reading ends of the delay handles handed out, oldest first.
  std::vector<int> delays() {
    // `on_method` appends on the loop thread, so callers get a copy made under the lock. The
    // descriptors in it still belong to this object.
    std::lock_guard lock(mutex_);
    return delays_;
  }
  std::vector<std::string> inhibit_requests() {
    std::lock_guard lock(mutex_);
    return inhibit_requests_;
  }

 private:
  // Runs on the loop thread. Each path answers the invocation once, which also gives up our hold
  // on it; a call left unanswered would keep the watcher waiting until its timeout.
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeLogind*>(data);
    const std::string name(method);
    if (name == "GetSessionByPID") {
      if (self->sessions_ != Sessions::ByPid) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.login1.NoSessionForPID",
                                                   "PID does not belong to any known session");
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kOwnSession));
    } else if (name == "GetSession") {
      const gchar* id = nullptr;
      // `&s` borrows the string from `parameters`, so it is not freed and must not be kept beyond
      // this call.
      g_variant_get(parameters, "(&s)", &id);
      if (std::string(id) != "auto" || self->sessions_ == Sessions::None) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.login1.NoSuchSession", "no such");
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kOwnSession));
    } else {  // Inhibit
      const gchar *what, *who, *why, *mode;
      g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
      int ends[2];
      if (pipe(ends) != 0) return g_dbus_method_invocation_return_dbus_error(invocation, "x.Failed", "pipe");
      GUnixFDList* fds = g_unix_fd_list_new();
      // The list stores a duplicate, so our writing end is closed right after. Once the reply has
      // been sent and the list freed, the watcher holds the remaining writing end, and a hang-up
      // on `ends[0]` shows that it let go.
      gint index = g_unix_fd_list_append(fds, ends[1], nullptr);
      close(ends[1]);
      {
        // Recorded before the reply goes out, so a test that knows the watcher has its delay also
        // finds it in these lists.
        std::lock_guard lock(self->mutex_);
        self->delays_.push_back(ends[0]);
        self->inhibit_requests_.push_back(std::string(what) + "/" + mode);
      }
      // The `h` value is an index into the descriptor list, not a descriptor number.
      g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", index), fds);
      g_object_unref(fds);
    }
  }

  Sessions sessions_;
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> delays_;
  std::vector<std::string> inhibit_requests_;
};

// True once every writing end of the pipe is closed, within the bound.
bool released(int read_end, int timeout_ms) {
  pollfd p{read_end, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char c;
  // Nothing is ever written to these pipes, so a read of 0 bytes means the end was reached. A
  // timeout of 0 only looks at the present state and returns false while the delay is held.
  return (p.revents & (POLLHUP | POLLIN)) && read(read_end, &c, 1) == 0;
}

// Counts the watcher's lock callbacks, which come from another thread, and lets the test thread
// wait for them.
class Locks {
 public:
  std::function<void()> callback(std::function<void()> during = {}) {
    return [this, during] {
      // Runs before the count goes up and outside the mutex. A test that has seen the new count
      // through the mutex can therefore read what `during` wrote without a lock of its own.
      if (during) during();
      std::lock_guard lock(mutex_);
      ++count_;
      changed_.notify_all();
    };
  }
  bool wait_for(int count) {
    std::unique_lock lock(mutex_);
    // Passes on any count at or above the wanted one, so a surplus lock shows only where a test
    // also compares `count()` exactly.
    return changed_.wait_for(lock, 20s, [&] { return count_ >= count; });
  }
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

struct Watched {
  std::unique_ptr<platform::SessionWatcher> watcher;
  std::vector<std::string> reports;
};

// Starts a watcher on the two given addresses and returns once it says it is ready. If the start
// fails, the test is marked failed and `watcher` stays null.
Watched watch(Locks& locks, const std::string& system, const std::string& session, std::function<void()> during = {}) {
  Watched watched;
  // The report function lives on inside the watcher after this call returns, so it shares
  // ownership of the list. `Watched` gets a copy made at readiness; reports that come later do not
  // show in it.
  auto reports = std::make_shared<std::vector<std::string>>();
  auto started = platform::SessionWatcher::start(
      locks.callback(std::move(during)), {.system_bus_address = system,
                                          .session_bus_address = session,
                                          .report = [reports](const std::string& text) { reports->push_back(text); }});
  EXPECT_TRUE(started);
  if (!started) return watched;
  watched.watcher = std::move(*started);
  EXPECT_TRUE(watched.watcher->wait_ready(20s));
  watched.reports = *reports;
  return watched;
}

}  // namespace

TEST(SessionWatcher, LockOfThisSessionAndSleepLockTheNotebook) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  FakeLogind logind(bus.address(), FakeLogind::Sessions::ByPid);
  Locks locks;
  bool delay_held_during_callback = false;
  auto watched = watch(locks, bus.address(), bus.address(), [&] {
    auto delays = logind.delays();
    // The newest delay belongs to the coming sleep; not released at this point means the machine
    // would still be held awake while the notebook locks. The last callback to run sets the value.
    delay_held_during_callback = !delays.empty() && !released(delays.back(), 0);
  });
  // gtest evaluates the streamed part only on failure, when the list has an entry for `front()`.
  EXPECT_TRUE(watched.reports.empty()) << watched.reports.front();
  ASSERT_EQ(logind.inhibit_requests(), std::vector<std::string>{"sleep/delay"});

  // Signals that must not lock: another session, an unlock, a resume, and a client that
  // only pretends to be logind. The impostor's round trip puts its signal ahead of ours.
  GDBusConnection* impostor = connect(bus.address());
  // The path, interface and member are right, but this connection does not own the logind name, so
  // only the sender gives it away.
  emit(impostor, kOwnSession, "org.freedesktop.login1.Session", "Lock", nullptr);
  round_trip(impostor);
  emit(logind.connection(), "/org/freedesktop/login1/session/c2", "org.freedesktop.login1.Session", "Lock", nullptr);
  emit(logind.connection(), kOwnSession, "org.freedesktop.login1.Session", "Unlock", nullptr);
  emit(logind.connection(), kOwnSession, "org.freedesktop.login1.Session", "Lock", nullptr);
  // A wrongly accepted signal could also satisfy this wait; the exact count of 2 after the resume
  // is what rules that out.
  ASSERT_TRUE(locks.wait_for(1));

  emit(logind.connection(), "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
       g_variant_new("(b)", TRUE));
  ASSERT_TRUE(locks.wait_for(2));
  EXPECT_TRUE(delay_held_during_callback);
  EXPECT_TRUE(released(logind.delays().front(), 20000)) << "the sleep delay is given back after the lock";

  // Resuming takes a new delay for the next sleep, and locks nothing. The watcher asks
  // for that delay only after it has handled every signal before it, so the count is
  // exact here.
  emit(logind.connection(), "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
       g_variant_new("(b)", FALSE));
  for (int i = 0; i < 2000 && logind.inhibit_requests().size() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(logind.inhibit_requests().size(), 2u);
  EXPECT_EQ(locks.count(), 2) << "only this session's lock and the sleep lock the notebook";

  // Session locks must still be followed after a full sleep and resume.
  emit(logind.connection(), kOwnSession, "org.freedesktop.login1.Session", "Lock", nullptr);
  ASSERT_TRUE(locks.wait_for(3));

  // The callback refers to `locks`, `logind` and the local flag, so the watcher goes while they
  // still exist.
  watched.watcher.reset();
  g_object_unref(impostor);
}

TEST(SessionWatcher, ScreenSaverActivationLocksEvenWithoutASystemBus) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  GDBusConnection* saver = connect(bus.address());
  own_name(saver, "org.freedesktop.ScreenSaver");
  Locks locks;
  // Nothing listens at the system address. The watcher must still start, report that one loss and
  // watch the session bus.
  auto watched = watch(locks, "unix:path=/nonexistent/vellumry-test-bus", bus.address());
  ASSERT_EQ(watched.reports.size(), 1u);
  EXPECT_NE(watched.reports[0].find("system bus"), std::string::npos) << watched.reports[0];

  emit(saver, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
       g_variant_new("(b)", FALSE));
  // Two object paths are in use for the screen saver, and activation on either must lock. Of the
  // three signals sent, two carry TRUE, hence the count of 2.
  emit(saver, "/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", g_variant_new("(b)", TRUE));
  ASSERT_TRUE(locks.wait_for(1));
  emit(saver, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
       g_variant_new("(b)", TRUE));
  ASSERT_TRUE(locks.wait_for(2));
  EXPECT_EQ(locks.count(), 2);
  watched.watcher.reset();
  g_object_unref(saver);
}

// The lookup by process id is refused, so the session has to come from `GetSession("auto")`.
// Finding it that way is no loss and must not be reported.
TEST(SessionWatcher, FindsTheDisplaySessionOfAProgramOutsideIt) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  FakeLogind logind(bus.address(), FakeLogind::Sessions::DisplaySessionOnly);
  Locks locks;
  auto watched = watch(locks, bus.address(), bus.address());
  EXPECT_TRUE(watched.reports.empty());
  emit(logind.connection(), kOwnSession, "org.freedesktop.login1.Session", "Lock", nullptr);
  ASSERT_TRUE(locks.wait_for(1));
}

// With both lookups refused, the missing session is reported once, but the sleep signal comes from
// the manager object and needs no session. The delay is still taken and given back.
TEST(SessionWatcher, WithoutASessionSleepStillLocks) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  FakeLogind logind(bus.address(), FakeLogind::Sessions::None);
  Locks locks;
  auto watched = watch(locks, bus.address(), bus.address());
  ASSERT_EQ(watched.reports.size(), 1u);
  EXPECT_NE(watched.reports[0].find("login session"), std::string::npos) << watched.reports[0];
  emit(logind.connection(), "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
       g_variant_new("(b)", TRUE));
  ASSERT_TRUE(locks.wait_for(1));
  EXPECT_TRUE(released(logind.delays().front(), 20000));
}

// Nobody owns the logind name on this bus, so both the session lookup and the request for a delay
// fail. The checks by index also fix the order of the reports: session first, then delay.
TEST(SessionWatcher, WithoutLogindOnlyTheScreenSaverIsWatched) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  Locks locks;
  auto watched = watch(locks, bus.address(), bus.address());
  // No session to watch and no sleep delay; both are told, and nothing else fails.
  ASSERT_EQ(watched.reports.size(), 2u);
  EXPECT_NE(watched.reports[0].find("login session"), std::string::npos) << watched.reports[0];
  EXPECT_NE(watched.reports[1].find("sleep delay"), std::string::npos) << watched.reports[1];
}
