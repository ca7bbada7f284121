// Reading the game's own files (scenes, prefabs, ad unit ids, scenarios).
// Only a regular file is read: a pipe or a device in its place would block
// the open, or the read, for ever.
#pragma once
#include <string>

namespace farm {

// The whole of the file at `path` into `text`; false with the reason in `why`
// ("not a regular file", or the system's words) when it cannot be read.
bool readRegularFile(const std::string& path, std::string& text, std::string& why);

}  // namespace farm
