// Reading the game's own files (scenes, prefabs, ad unit ids, scenarios).
// Only a regular file is read: a pipe or a device in its place would block
// the open, or the read, for ever.
#pragma once
#include <sys/stat.h>

#include <string>

namespace farm {

// The whole of the file at `path` into `text`; false with the reason in `why`
// ("not a regular file", or the system's words) when it cannot be read.
bool readRegularFile(const std::string& path, std::string& text, std::string& why);

// What a file the game writes in its data folder is when it is not a plain
// file of its own, in a message's words ("a symbolic link", "a pipe", "a
// hard link to another file", ...); "" when it is one.
std::string notAPlainFile(const struct stat& st);

// Opens a file of the data folder for writing (`flags`: O_WRONLY or O_RDWR,
// with O_CREAT to make it), never through a symbolic link and never anything
// but a plain file of its own, without blocking on a pipe. -1 when it cannot
// be: `kind` then says what stands there instead (notAPlainFile), or is ""
// with the system's reason in `why`.
int openOwnFile(const std::string& path, int flags, std::string& kind, std::string& why);

}  // namespace farm
