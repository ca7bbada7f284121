/*
 * Reports a broken engine invariant on stderr, then ends the process.
 */
#include "platform/core/assert.h"

#include <cstdio>
#include <cstdlib>

namespace farm {

void assertFailed(const char* condition, const char* what, const char* file, int line) {
  std::fprintf(stderr, "engine invariant broken: %s (%s) at %s:%d\n", what, condition, file, line);
  // abort() need not flush streams, so a buffered message could be lost.
  std::fflush(stderr);
  std::abort();
}

}  // namespace farm
