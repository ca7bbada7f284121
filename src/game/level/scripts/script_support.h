// Small helpers shared by the level scripts: putting the vehicle at a point,
// reading designer arrays and first children without running off their ends.
// Scene content is trusted, but a short array or a missing child is reported
// through the engine guard (an exception naming the field) instead of reading
// past the end.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/behaviour.h"

namespace farm::scripts {

// Gives `o` the world position and rotation of `point`, in one step.
inline void placeAt(Object& o, const Object& point) { o.setPositionAndRotation(point.position(), point.rotation()); }

// Element i of a designer array; a bad index throws, naming class and field.
template <class T>
T& elementAt(std::vector<T>& v, long i, const Behaviour& who, const char* field) {
  if (i < 0 || static_cast<size_t>(i) >= v.size())
    throw std::out_of_range(who.className() + "." + field + ": no entry " + std::to_string(i) + " (it holds " +
                            std::to_string(v.size()) + "); add it in the scene");
  return v[static_cast<size_t>(i)];
}

// The first child of `o`; none throws, naming the object.
inline Object& firstChild(const Object& o, const Behaviour& who) {
  Object* c = o.child(0);
  if (!c) throw std::runtime_error(who.className() + ": '" + o.path() + "' has no first child");
  return *c;
}

// Not empty and not only white space.
inline bool isBlank(const std::string& s) { return s.find_first_not_of(" \t\n\r\f\v") == std::string::npos; }

}  // namespace farm::scripts
