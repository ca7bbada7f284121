// What stands at a name, looked at without following it: its kind, its file
// and, for a symbolic link, where it points. Two equal identities: the name
// was left as it was.
#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace farmtest {

inline std::string nameIdentity(const std::filesystem::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return "nothing";
  std::error_code ec;
  return std::to_string(st.st_mode & S_IFMT) + " " + std::to_string(st.st_ino) + " " +
         (S_ISLNK(st.st_mode) ? std::filesystem::read_symlink(p, ec).string() : "");
}

}  // namespace farmtest
