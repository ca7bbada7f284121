// Runs the farm executable as a child process for the reliability tests:
// captured output, a time limit, SIGKILL at a chosen moment, and scratch
// directories that clean up after themselves.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace farmtest {

namespace fs = std::filesystem;

// The farm executable under test and this folder's own data.
const std::string& farmExe();
fs::path reliabilityDir();
// A content folder with one quiet scene (the store tests need no game).
fs::path quietContent();

// A fresh directory under $TMPDIR, removed with everything in it.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& label);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

void writeFile(const fs::path& p, const std::string& text);
// Runs SQL statements on a database file; "" when they ran, else the error.
std::string runSql(const fs::path& file, const char* statements);
// The names in a folder.
std::set<std::string> listing(const fs::path& dir);
std::string readFile(const fs::path& p);
// Lines of text without their line ends, empty ones dropped.
std::vector<std::string> lines(const std::string& text);

struct Finished {
  int exitCode = -1;   // when it exited
  int signal = 0;      // when a signal ended it
  bool timedOut = false;
  std::string out, err;
  // "exit 3", "signal 11", "timed out": for messages.
  std::string how() const;
};

// The exit code of a child that dropped to the unprivileged user and could
// not reach the executable (a checkout in a folder only root can enter).
constexpr int kCannotRunAsNobody = 123;

class Child {
 public:
  struct Options {
    // Standard output on a pseudo-terminal, so the child's C library writes
    // it line by line (a pipe would hold back a whole buffer).
    bool ptyOut = false;
    // Run as this user and group (a root test drops to an unprivileged one).
    // When that user cannot reach the executable, the child exits
    // kCannotRunAsNobody instead of running it.
    bool dropToNobody = false;
    // The executable to run; empty: farmExe().
    fs::path exe;
    // The child must not be able to write here; it exits 124 when it can.
    fs::path mustNotWrite;
    // A cap on the child's memory, so a runaway build fails fast instead of
    // taking the machine down (0: none).
    int memoryLimitMb = 0;
    // A cap on the address space in MB (RLIMIT_AS), for out-of-memory tests (0: none).
    int addressSpaceMb = 0;
    // A cap on the size of any file the child writes (RLIMIT_FSIZE), a disk
    // that fills at that size: writes past it fail with EFBIG (0: none).
    long long fileSizeLimit = 0;
    // A command the game runs under (e.g. {"xvfb-run", "-a"}); empty: none.
    std::vector<std::string> launcher;
  };
  Child(const std::vector<std::string>& args, Options o);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Standard output is a pseudo-terminal (Options::ptyOut and one could be made).
  bool lineByLine() const { return pty_; }
  // Reads what is ready, waiting up to `ms`; false once the child has exited
  // and its output is drained.
  bool pump(int ms);
  void kill();  // SIGKILL
  // Waits for the exit, reading output; kills it after `seconds`.
  Finished wait(double seconds);
  const std::string& out() const { return out_; }

 private:
  void reap(bool block);
  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  std::string out_, err_;
  bool exited_ = false;
  int status_ = 0;
  bool timedOut_ = false;
  bool pty_ = false;
};

// Root tests run the game as the unprivileged user from a copy of the
// executable and the quiet content in `dir`, since the checkout may sit in a
// folder only root can enter; sets o.dropToNobody and o.exe and returns the
// content folder to use. Without root: nothing changes, quietContent().
fs::path runAsNobody(const fs::path& dir, Child::Options& o);

// Whether a program is on PATH (xvfb-run for windowed runs).
bool onPath(const std::string& program);

// Runs farm with these arguments to its end (or the time limit).
Finished runFarm(const std::vector<std::string>& args, double seconds = 60, Child::Options o = {});

}  // namespace farmtest
