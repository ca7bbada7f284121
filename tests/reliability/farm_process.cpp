/*
 * Runs the farm executable as a child process with its output captured, and supplies the scratch,
 * file, SQL and PATH helpers used around such runs. The Child constructor forks and execs; wait
 * then loops on pump, which polls both output descriptors, appends what arrives to out_ and err_,
 * closes each at its end and calls reap without blocking. The exit status is recorded once, in
 * reap, and exited_ then keeps kill and waitpid away from a pid the system may have reused. The
 * write ends must be closed in the parent before the first pump, or the end of output never shows.
 */
#include "farm_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sqlite3.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace farmtest {

const std::string& farmExe() {
  // The environment is read on the first call only, so a later change to FARM_EXE has no effect.
  // An empty FARM_EXE counts as unset and gives the path compiled in.
  static const std::string exe = [] {
    if (const char* e = std::getenv("FARM_EXE"); e && *e) return std::string(e);
    return std::string(FARM_EXE);
  }();
  return exe;
}

fs::path reliabilityDir() { return RELIABILITY_DIR; }
fs::path quietContent() { return reliabilityDir() / "content"; }

// ---------------------------------------------------------------- files

ScratchDir::ScratchDir(const std::string& label) {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/farm-" + label + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
  // terminating zero.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("cannot make a scratch directory: " + tmpl);
  path_ = buf.data();
}

ScratchDir::~ScratchDir() {
  // The error_code overloads keep file system errors from throwing out of a destructor. Each
  // folder gets its permissions on the visit, before increment descends into it.
  std::error_code ec;
  // A test may have left a folder read-only; open it up again to remove it.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string runSql(const fs::path& file, const char* statements) {
  sqlite3* db = nullptr;
  std::string error;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK || sqlite3_exec(db, statements, nullptr, nullptr, nullptr) != SQLITE_OK)
    error = db ? sqlite3_errmsg(db) : "out of memory";
  // The message belongs to the connection, so it is copied into error before this call. SQLite
  // hands back a handle even for most failed opens, and closing a null one does nothing.
  sqlite3_close(db);
  return error;
}

std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    // The carriage return goes before the test for emptiness, so "a\r\n\r\n" yields just "a".
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty()) out.push_back(l);
  }
  return out;
}

std::string Finished::how() const {
  // The timeout is tested first because wait ends a late child with SIGKILL, which sets signal as
  // well.
  if (timedOut) return "timed out";
  if (signal) return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  return "exit " + std::to_string(exitCode);
}

// ---------------------------------------------------------------- child

namespace {

constexpr uid_t kNobody = 65534;

// A pseudo-terminal pair in raw mode (no "\r\n" rewriting, no echo).
bool openPty(int& master, int& slave) {
  // O_NOCTTY keeps the terminal from becoming the test's controlling one. On failure the slave
  // stays negative, given a caller that starts it at -1, and the constructor picks pipe or
  // terminal by that.
  master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return false;
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ::close(master);
    return false;
  }
  const char* name = ::ptsname(master);
  slave = name ? ::open(name, O_RDWR | O_NOCTTY) : -1;
  if (slave < 0) {
    ::close(master);
    return false;
  }
  termios t{};
  if (::tcgetattr(slave, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
  }
  return true;
}

}  // namespace

Child::Child(const std::vector<std::string>& args, Options o) {
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  int ptyMaster = -1, ptySlave = -1;
  // A pipe is made when no terminal was asked for or none could be had. O_CLOEXEC keeps these ends
  // out of the executed program; the dup2 copies at 1 and 2 do not carry the flag.
  if (!(o.ptyOut && openPty(ptyMaster, ptySlave)) && ::pipe2(outPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  if (::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> all = o.launcher;
  all.push_back(o.exe.empty() ? farmExe() : o.exe.string());
  all.insert(all.end(), args.begin(), args.end());
  // These pointers reach into the strings of `all`, which must not change until exec. The order is
  // launcher, executable, arguments.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The child leaves this block by exec or _exit, and _exit skips the exit handlers and stdio
  // buffers inherited from the test process.
  if (pid_ == 0) {
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::dup2(ptySlave >= 0 ? ptySlave : outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    if (o.dropToNobody) {
      // Groups go first, since setgroups and setgid need the root rights that setuid gives up.
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(125);
      if (::access(argv[0], X_OK) != 0) ::_exit(kCannotRunAsNobody);
    }
    if (!o.mustNotWrite.empty()) {
      // The probe comes after the change of user, so it tests the rights the game will have.
      const std::string probe = (o.mustNotWrite / "probe").string();
      int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT, 0600);
      if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        ::_exit(124);
      }
    }
    if (o.memoryLimitMb > 0) {
#if defined(__SANITIZE_ADDRESS__)
      // The sanitizer reserves far more address space than it uses: cap what it holds instead.
      std::string opts = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
      opts += (opts.empty() ? "" : ":") + std::string("hard_rss_limit_mb=") + std::to_string(o.memoryLimitMb);
      ::setenv("ASAN_OPTIONS", opts.c_str(), 1);
#else
      const rlim_t bytes = static_cast<rlim_t>(o.memoryLimitMb) << 20;
      const rlimit lim{bytes, bytes};
      ::setrlimit(RLIMIT_AS, &lim);
#endif
    }
    if (o.addressSpaceMb > 0) {
      // This applies in sanitizer builds too, unlike the limit above. The shift turns MB into
      // bytes: 31 becomes 32505856.
      const rlim_t bytes = static_cast<rlim_t>(o.addressSpaceMb) << 20;
      const rlimit lim{bytes, bytes};
      ::setrlimit(RLIMIT_AS, &lim);
    }
    if (o.fileSizeLimit > 0) {
      // A write past the cap then fails with EFBIG instead of killing the game.
      ::signal(SIGXFSZ, SIG_IGN);
      // An ignored signal stays ignored across exec, so the setting reaches the game. This limit
      // is in bytes, not MB.
      const rlimit lim{static_cast<rlim_t>(o.fileSizeLimit), static_cast<rlim_t>(o.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    if (!o.launcher.empty()) ::execvp(argv[0], argv.data());
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (ptySlave >= 0) {
    pty_ = true;
    ::close(ptySlave);
    outFd_ = ptyMaster;
    ::fcntl(outFd_, F_SETFD, FD_CLOEXEC);
  } else {
    ::close(outPipe[1]);
    outFd_ = outPipe[0];
  }
  ::close(errPipe[1]);
  errFd_ = errPipe[0];
}

Child::~Child() {
  if (!exited_) {
    kill();
    reap(true);
  }
  if (outFd_ >= 0) ::close(outFd_);
  if (errFd_ >= 0) ::close(errFd_);
}

void Child::reap(bool block) {
  if (exited_) return;
  // Without `block`, waitpid returns 0 while the child runs and nothing is recorded.
  int st = 0;
  pid_t r = ::waitpid(pid_, &st, block ? 0 : WNOHANG);
  if (r == pid_) {
    exited_ = true;
    status_ = st;
  }
}

bool Child::pump(int ms) {
  pollfd fds[2];
  int n = 0;
  for (int fd : {outFd_, errFd_})
    if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
  // Both streams can end a moment before the process does; the previous call then returned true,
  // and this one collects the status.
  if (n == 0) {
    reap(true);
    return false;
  }
  int r = ::poll(fds, static_cast<nfds_t>(n), ms);
  if (r < 0 && errno != EINTR) throw std::runtime_error("poll failed");
  for (int i = 0; i < n && r > 0; ++i) {
    // A hang-up can come with unread data, so it still leads to a read; only a read without data
    // closes the descriptor.
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[8192];
    ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
    if (got > 0) {
      (fds[i].fd == outFd_ ? out_ : err_).append(buf, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // End of output (a pseudo-terminal says EIO once the child is gone).
    int& fd = fds[i].fd == outFd_ ? outFd_ : errFd_;
    ::close(fd);
    fd = -1;
  }
  reap(false);
  return !(outFd_ < 0 && errFd_ < 0 && exited_);
}

void Child::kill() {
  if (!exited_) ::kill(pid_, SIGKILL);
}

Finished Child::wait(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Slices of 50 ms let the deadline be checked while the child is silent. After the kill the loop
  // goes on, so output written before it is still collected.
  while (pump(50)) {
    if (!timedOut_ && std::chrono::steady_clock::now() > deadline) {
      timedOut_ = true;
      kill();
    }
  }
  reap(true);
  Finished f;
  f.timedOut = timedOut_;
  if (WIFEXITED(status_)) f.exitCode = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) f.signal = WTERMSIG(status_);
  f.out = out_;
  f.err = err_;
  return f;
}

fs::path runAsNobody(const fs::path& dir, Child::Options& o) {
  o.dropToNobody = ::geteuid() == 0;
  if (!o.dropToNobody) return quietContent();
  o.exe = dir / "farm";
  const fs::path content = dir / "content";
  // Copies already in `dir` are kept, so several runs can share one folder. The mode of `dir`
  // itself is untouched: the caller must let others enter it, as mkdtemp makes folders 0700.
  if (!fs::exists(o.exe)) fs::copy_file(farmExe(), o.exe);
  if (!fs::exists(content)) fs::copy(quietContent(), content, fs::copy_options::recursive);
  const auto readable = fs::perms::others_read | fs::perms::group_read;
  fs::permissions(o.exe, readable | fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  for (const auto& e : fs::recursive_directory_iterator(content))
    fs::permissions(e.path(), e.is_directory() ? readable | fs::perms::others_exec : readable, fs::perm_options::add);
  // The iterator above yields what is inside the folder but not the folder itself.
  fs::permissions(content, readable | fs::perms::others_exec, fs::perm_options::add);
  return content;
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string d;
  while (std::getline(dirs, d, ':'))
    if (!d.empty() && ::access((fs::path(d) / program).c_str(), X_OK) == 0) return true;
  return false;
}

Finished runFarm(const std::vector<std::string>& args, double seconds, Child::Options o) {
  Child c(args, o);
  return c.wait(seconds);
}

}  // namespace farmtest
