/*
 * Lets only one engine run per key for this user. acquire takes an exclusive flock on a file in a
 * private runtime folder, named by a hash of the key. The winner also listens on a Unix socket
 * beside that file. A later starter that finds the lock held sends a raise request to that socket
 * and reports the lock as held. The holder polls take_raise_request to learn of such requests, and
 * dropping the lock removes the socket before it releases the flock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/instance_lock.h"

namespace mv {
namespace {

constexpr char kRaiseRequest[] = "raise\n";

// The runtime folder: made 0700 when missing; refused unless it is a real folder of this user
// that no one else can enter.
bool checked_folder(const std::string& dir, std::string& why) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // lstat is used, so a symbolic link is refused even when it points at a folder.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = dir + " is not a folder";
    return false;
  }
  // Any group or other permission bit fails the check, and so does an owner other than the current
  // user.
  if (st.st_uid != ::getuid() || (st.st_mode & 0077) != 0) {
    why = dir + " is not a private folder of this user";
    return false;
  }
  return true;
}

bool socket_address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path must leave room for the terminating zero set by the memset, so a path of sizeof
  // sun_path bytes or longer is refused.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

class PosixInstanceLock final : public InstanceLock {
 public:
  PosixInstanceLock(int lock_fd, int listen_fd, std::string socket_path)
      : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}
  ~PosixInstanceLock() override {
    // The socket is removed while the flock is still held. Releasing the flock first would let a
    // new holder bind its socket and then lose it to this unlink.
    if (listen_fd_ >= 0) {
      ::unlink(socket_path_.c_str());
      ::close(listen_fd_);
    }
    ::close(lock_fd_);  // releases the flock
  }

  bool take_raise_request() override {
    bool raise = false;
    // At most four pending connections per call, matching the listen backlog. The socket is
    // non-blocking, so accept fails at once when no one is waiting.
    for (int n = 0; n < 4 && listen_fd_ >= 0; ++n) {
      int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) break;
      raise = accepted_request(c) || raise;
      ::close(c);
    }
    return raise;
  }

 private:
  // One bounded read from a peer of this user; other users are refused unread.
  static bool accepted_request(int c) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) return false;
    // The accepted socket blocks, so this limit makes the read wait at most 100 ms for a silent
    // peer.
    timeval limit{0, 100 * 1000};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buf[sizeof kRaiseRequest] = {};
    ssize_t n = ::recv(c, buf, sizeof buf - 1, 0);
    // Counts only when the first read delivers exactly the six bytes of the request.
    return n == ssize_t(sizeof kRaiseRequest - 1) && std::memcmp(buf, kRaiseRequest, size_t(n)) == 0;
  }

  int lock_fd_;
  int listen_fd_;
  std::string socket_path_;
};

// Tells the holder to come forward; nothing more can be done when it does not listen.
void send_raise_request(const std::string& socket_path) {
  sockaddr_un addr;
  if (!socket_address(socket_path, addr)) return;
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return;
  // MSG_NOSIGNAL keeps a holder that has already closed the connection from raising SIGPIPE here.
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
    (void)!::send(s, kRaiseRequest, sizeof kRaiseRequest - 1, MSG_NOSIGNAL);
  ::close(s);
}

// The holder's listening socket, non-blocking; -1 when it cannot be made (the lock still holds).
int listen_for_requests(const std::string& socket_path) {
  sockaddr_un addr;
  if (!socket_address(socket_path, addr)) return -1;
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return -1;
  // A socket left by a holder that was killed is stale: only the lock holder binds.
  ::unlink(socket_path.c_str());
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 4) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

}  // namespace

std::string instance_lock_name(std::string_view key) {
  // The 64-bit FNV-1a hash of the key, written as 16 lowercase hex digits with the most
  // significant first, so every key gives a file name of the same length.
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string name(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) name[size_t(i)] = kHex[h & 15];
  return name;
}

PosixInstanceLocks::PosixInstanceLocks() {
  // MV_RUNTIME_DIR is used as it is. Otherwise a mvengine folder under XDG_RUNTIME_DIR is used,
  // and failing that one in /tmp named by the user id, such as /tmp/mvengine-1000.
  if (const char* dir = std::getenv("MV_RUNTIME_DIR"); dir && *dir) {
    dir_ = dir;
  } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    dir_ = std::string(xdg) + "/mvengine";
  } else {
    dir_ = "/tmp/mvengine-" + std::to_string(::getuid());
  }
}

LockAttempt PosixInstanceLocks::acquire(std::string_view key) {
  LockAttempt attempt;
  if (!checked_folder(dir_, attempt.warning)) return attempt;
  const std::string base = dir_ + "/" + instance_lock_name(key);
  // O_NOFOLLOW refuses a symbolic link placed where the lock file should be.
  int fd = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    attempt.warning = "cannot open " + base + ".lock: " + std::strerror(errno);
    return attempt;
  }
  int r;
  do {
    // Non-blocking, so a lock held elsewhere fails at once with EWOULDBLOCK instead of waiting. An
    // interrupted call is retried.
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      send_raise_request(base + ".sock");
      attempt.outcome = LockOutcome::held;
    } else {
      // The outcome stays as LockAttempt starts it, and the reason goes into warning.
      attempt.warning = "cannot lock " + base + ".lock: " + std::strerror(err);
    }
    return attempt;
  }
  attempt.outcome = LockOutcome::acquired;
  // The lock counts as acquired even when the socket cannot be made. take_raise_request then
  // always returns false.
  attempt.lock = std::make_unique<PosixInstanceLock>(fd, listen_for_requests(base + ".sock"), base + ".sock");
  return attempt;
}

}  // namespace mv
