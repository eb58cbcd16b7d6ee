#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "common/json.hpp"
#include "common/os_error.hpp"

namespace vellumry::platform {

struct SingleInstanceGuard::Shared {
  std::mutex mutex;
  Handler handler;
  std::deque<LaunchRequest> waiting;
  int lock_fd = -1;
  int listen_fd = -1;
};

namespace {

constexpr std::size_t kMaxMessage = 1 << 20;

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return fail("The single-instance socket path is too long.");
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer closes its side or a line feed ends the message.
std::optional<std::string> read_message(int fd, int timeout_ms) {
  std::string data;
  char buffer[4096];
  while (data.size() < kMaxMessage) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
    if (data.back() == '\n') break;
  }
  return data;
}

std::optional<LaunchRequest> parse_request(const std::string& text) {
  auto value = parse_json(text);
  if (!value || !value->is_object()) return std::nullopt;
  LaunchRequest request;
  const Json* args = member(*value, "args");
  if (!args || !args->is_array()) return std::nullopt;
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    request.args.push_back(arg.get<std::string>());
  }
  request.cwd = string_member(*value, "cwd").value_or("");
  return request;
}

void deliver(const std::shared_ptr<SingleInstanceGuard::Shared>& shared, LaunchRequest request) {
  SingleInstanceGuard::Handler handler;
  {
    std::lock_guard lock(shared->mutex);
    if (!shared->handler) {
      shared->waiting.push_back(std::move(request));
      return;
    }
    handler = shared->handler;
  }
  handler(std::move(request));
}

void listen_loop(std::shared_ptr<SingleInstanceGuard::Shared> shared) {
  for (;;) {
    int client = accept4(shared->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Only the same user may hand a launch over.
    ucred peer{};
    socklen_t length = sizeof peer;
    bool trusted = getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
    std::optional<LaunchRequest> request;
    if (trusted) {
      if (auto text = read_message(client, 2000)) request = parse_request(*text);
    }
    // Taken over before the sender hears "ok": once it ends, its launch is ours.
    if (request) deliver(shared, std::move(*request));
    write_all(client, request ? "ok\n" : "refused\n");
    close(client);
  }
}

Result<bool> forward(const std::filesystem::path& socket_path, const LaunchRequest& self) {
  auto address = socket_address(socket_path);
  if (!address) return fail(address.error());
  Json message{{"args", self.args}, {"cwd", self.cwd}};
  std::string text = compact_json(message) + "\n";
  // The running copy reads at most this much; it would refuse the rest unread.
  if (text.size() > kMaxMessage) return fail(ErrorKind::too_large, kLaunchTooLong);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(last_os_error());
  if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    int error = errno;
    close(fd);
    if (error == ENOENT || error == ECONNREFUSED) return false;  // not listening yet
    return fail(os_error_text(error));
  }
  bool sent = write_all(fd, text);
  auto reply = sent ? read_message(fd, 5000) : std::nullopt;
  close(fd);
  if (!reply || *reply != "ok\n") return fail("The running copy of Vellumry did not take over this launch.");
  return true;
}

}  // namespace

Result<std::unique_ptr<SingleInstanceGuard>> SingleInstanceGuard::acquire(const std::filesystem::path& folder,
                                                                          const std::string& name,
                                                                          const LaunchRequest& self) {
  const auto lock_path = folder / (name + ".lock");
  const auto socket_path = folder / (name + ".sock");
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return fail(last_os_error());

  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(lock_fd);
    if (error != EWOULDBLOCK) return fail(os_error_text(error));
    // Another copy holds the lock; it may still be binding its socket, so retry a while.
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto forwarded = forward(socket_path, self);
      if (!forwarded) return fail(forwarded.error());
      if (*forwarded) return std::unique_ptr<SingleInstanceGuard>();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fail("The running copy of Vellumry did not answer.");
  }

  auto shared = std::make_shared<Shared>();
  shared->lock_fd = lock_fd;
  auto address = socket_address(socket_path);
  if (!address) return fail(address.error());
  unlink(socket_path.c_str());  // a socket left by a copy that crashed; we hold the lock
  int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd < 0) return fail(last_os_error());
  if (bind(listen_fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      listen(listen_fd, 8) != 0) {
    int error = errno;
    close(listen_fd);
    return fail(os_error_text(error));
  }
  shared->listen_fd = listen_fd;
  try {
    std::thread(listen_loop, shared).detach();
  } catch (const std::system_error& error) {
    return fail(std::string("The single-instance listener could not start: ") + error.what());
  }
  return std::unique_ptr<SingleInstanceGuard>(new SingleInstanceGuard(std::move(shared)));
}

SingleInstanceGuard::~SingleInstanceGuard() = default;  // the guard lives as long as the process

void SingleInstanceGuard::set_handler(Handler handler) {
  std::deque<LaunchRequest> waiting;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->handler = handler;
    waiting.swap(shared_->waiting);
  }
  for (auto& request : waiting) handler(std::move(request));
}

}  // namespace vellumry::platform
