/*
 * Keeps the process-wide table of component classes and converts the loosely typed values passed
 * to their fields and operations. Records are owned by type and indexed a second time by name, and
 * add() keeps the two maps in step. The detail converters return false for a value they cannot
 * represent exactly enough, while valueToString in the outer namespace formats any kind as text.
 */
#include "platform/core/registry.h"

#include <charconv>
#include <sstream>

#include "platform/core/object.h"

namespace farm {

const char* valueKindName(ValueKind k) {
  switch (k) {
    case ValueKind::None: return "none";
    case ValueKind::Int: return "int";
    case ValueKind::Float: return "float";
    case ValueKind::Bool: return "bool";
    case ValueKind::String: return "string";
    case ValueKind::Object: return "object";
  }
  return "?";
}

std::string valueToString(const Value& v) {
  struct V {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(int i) const { return std::to_string(i); }
    // A stream drops trailing zeros, so 0.5 reads "0.5" where std::to_string would give
    // "0.500000".
    std::string operator()(float f) const {
      std::ostringstream s;
      s << f;
      return s.str();
    }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(Object* o) const { return o ? o->path() : "none"; }
  };
  return std::visit(V{}, v);
}

// The result points into the fields vector, so it goes stale when add() replaces this record, even
// though the TypeInfo pointer itself stays good.
const FieldInfo* TypeInfo::findField(const std::string& n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

// The first match wins. Bind::inherit appends base operations at the end, so after it a class's
// own operation is found before an inherited one of the same name.
const MethodInfo* TypeInfo::findMethod(const std::string& n) const {
  for (auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

Registry& Registry::global() {
  static Registry r;
  return r;
}

TypeInfo& Registry::add(std::type_index t, TypeInfo info) {
  auto& slot = byType_[t];
  // Registered again (each run registers its classes): the record is
  // replaced in place, so that pointers to it (components' types, lookups
  // kept by of()) stay good.
  if (slot) {
    // The old name must be dropped while the slot still holds it, since the new record may carry
    // another.
    byName_.erase(slot->name);
    *slot = std::move(info);
  } else {
    slot = std::make_unique<TypeInfo>(std::move(info));
  }
  // Read the name from the slot: info has been moved from by now.
  byName_[slot->name] = slot.get();
  return *slot;
}

const TypeInfo* Registry::find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* Registry::find(std::type_index t) const {
  auto it = byType_.find(t);
  return it == byType_.end() ? nullptr : it->second.get();
}

std::vector<const TypeInfo*> Registry::all() const {
  std::vector<const TypeInfo*> out;
  for (auto& [n, t] : byName_) out.push_back(t);
  return out;
}

void Registry::resetRunValues() const {
  for (const auto& [value, reset] : runValues_) reset();
}

std::string Registry::tagList() const {
  std::string out;
  for (const std::string& t : tags_) out += (out.empty() ? "" : ", ") + t;
  return out;
}

namespace detail {

bool valueToInt(const Value& v, int& out) {
  if (auto* i = std::get_if<int>(&v)) { out = *i; return true; }
  if (auto* b = std::get_if<bool>(&v)) { out = *b ? 1 : 0; return true; }
  if (auto* f = std::get_if<float>(&v)) {
    // Only whole numbers pass: 3.0 gives 3, but 2.5 truncates to 2, compares unequal and is
    // refused.
    if (*f != static_cast<float>(static_cast<int>(*f))) return false;
    out = static_cast<int>(*f);
    return true;
  }
  if (auto* s = std::get_if<std::string>(&v)) {
    auto r = std::from_chars(s->data(), s->data() + s->size(), out);
    // The whole text must be used up: "12" passes, "12x" stops at the x and fails.
    return r.ec == std::errc() && r.ptr == s->data() + s->size();
  }
  return false;
}

bool valueToFloat(const Value& v, float& out) {
  if (auto* f = std::get_if<float>(&v)) { out = *f; return true; }
  if (auto* i = std::get_if<int>(&v)) { out = static_cast<float>(*i); return true; }
  if (auto* s = std::get_if<std::string>(&v)) {
    // std::stof throws on text with no number or one out of range; both count as a failed
    // conversion.
    try {
      size_t n = 0;
      out = std::stof(*s, &n);
      return n == s->size();
    } catch (...) {
      return false;
    }
  }
  return false;
}

bool valueToBool(const Value& v, bool& out) {
  if (auto* b = std::get_if<bool>(&v)) { out = *b; return true; }
  if (auto* i = std::get_if<int>(&v)) {
    // Other integers are refused rather than taken as true.
    if (*i != 0 && *i != 1) return false;
    out = *i == 1;
    return true;
  }
  if (auto* s = std::get_if<std::string>(&v)) {
    if (*s == "true" || *s == "1") { out = true; return true; }
    if (*s == "false" || *s == "0") { out = false; return true; }
  }
  return false;
}

// Strict, unlike the formatter of the same name: an int 5 is refused, not turned into "5".
bool valueToString(const Value& v, std::string& out) {
  if (auto* s = std::get_if<std::string>(&v)) { out = *s; return true; }
  return false;
}

}  // namespace detail
}  // namespace farm
