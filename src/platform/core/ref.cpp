/*
 * Turns compiler type names into readable ones for the error thrown when an empty reference is
 * used.
 */
#include "platform/core/ref.h"

#include <cxxabi.h>

#include <cstdlib>

namespace farm {

std::string demangle(const char* mangled) {
  int status = 0;
  char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string out = (status == 0 && d) ? d : mangled;
  // Freed only after the copy; null is allowed here.
  std::free(d);
  if (out.rfind("farm::", 0) == 0) out = out.substr(6);
  return out;
}

void throwEmptyRef(const std::type_info& type) {
  throw EmptyRefError("empty reference to " + demangle(type.name()) +
                      " (its target is missing or was destroyed)");
}

}  // namespace farm
