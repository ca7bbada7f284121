// The build's second pass: once every object exists, references and
// bindings are resolved in the scope they were written in.
#include <string_view>

#include "platform/media/media.h"
#include "platform/scene_io/scene_build.hpp"
#include "platform/ui/ui.h"

namespace farm {
namespace loader_detail {

// "#id" or "#id/child/path" within the scope the reference was written in.
Object* Build::find(const std::string& target, const Site& s, const std::string& path, const std::string& label) {
  // The first character is dropped without a look, so target must not be empty.
  // "#barn/door/handle" gives id "barn" and child path "door/handle"; without a '/', substr up to
  // npos takes the whole rest as the id.
  std::string_view rest(target);
  rest.remove_prefix(1);
  size_t slash = rest.find('/');
  std::string id(rest.substr(0, slash));
  auto it = s.scope->ids.find(id);
  if (it == s.scope->ids.end())
    refuse(*s.file, path, label, "dangling reference '" + target + "': no object with id '" + id + "' in " + s.scope->where);
  if (slash == std::string_view::npos) return it->second;
  std::string_view child = rest.substr(slash + 1);
  Object* o = it->second->findPath(child);
  if (!o)
    refuse(*s.file, path, label, "dangling reference '" + target + "': no child '" + std::string(child) + "' under " +
                                     it->second->path());
  return o;
}

// Tries the conversion and throws the result away. Kinds other than int, float and bool accept any
// text.
bool Build::argFits(ValueKind kind, const std::string& arg) {
  const Value text{arg};
  int i = 0;
  float f = 0;
  bool b = false;
  switch (kind) {
    case ValueKind::Int: return detail::valueToInt(text, i);
    case ValueKind::Float: return detail::valueToFloat(text, f);
    case ValueKind::Bool: return detail::valueToBool(text, b);
    default: return true;
  }
}

// Must run after the last object is made. A failed lookup is refused inside find(), so o is not
// null below.
void Build::resolve() {
  for (const PendingRef& r : refs_) {
    Object* o = find(r.target, r.site, r.path, r.label);
    if (!r.field->setRef(*r.comp, r.index, o))
      refuse(*r.site.file, r.path, r.label, "'" + r.target + "' (" + o->path() + ") has no " +
                                                shortTypeName(r.field->refTypeName) + " component");
  }
  for (const PendingBinding& b : bindings_) {
    Object* o = find(b.target, b.site, b.path, b.label + ".target");
    const MethodInfo* m = nullptr;
    const Component* owner = nullptr;
    // The first component, in the object's order, whose type has the operation decides which
    // argument kind is checked; components without type information are passed over.
    for (const auto& comp : o->components())
      if (comp->type() && (m = comp->type()->findMethod(b.call))) { owner = comp.get(); break; }
    if (!m)
      refuse(*b.site.file, b.path, b.label + ".call", "no component on '" + b.target + "' (" + o->path() +
                                                          ") has an operation named '" + b.call + "'");
    // The argument as the operation will take it when the control fires
    // (an object argument is looked up then, in the live scene).
    const std::string& arg = b.click ? static_cast<Button*>(b.comp)->onClickArgs[b.index]
                                     : static_cast<AnimationClip*>(b.comp)->eventArgs[b.index];
    // An empty argument is not checked, whatever the operation takes. argFits() can fail only for
    // the three kinds named here, so the last branch is surely a bool.
    if (!arg.empty() && !argFits(m->arg, arg)) {
      const char* kind = m->arg == ValueKind::Int ? "an int" : m->arg == ValueKind::Float ? "a float" : "a bool";
      refuse(*b.site.file, b.path, b.label + ".arg",
             owner->typeName() + "." + b.call + " takes " + kind + ", not '" + arg + "'");
    }
    // Writes into an existing slot and does not append: the first pass must have sized the target
    // list to match the arguments. click must also agree with the real type of comp, since
    // static_cast does not check it.
    if (b.click) static_cast<Button*>(b.comp)->onClickTargets[b.index] = Ref<Object>(o);
    else static_cast<AnimationClip*>(b.comp)->eventTargets[b.index] = Ref<Object>(o);
  }
}

}  // namespace loader_detail
}  // namespace farm
