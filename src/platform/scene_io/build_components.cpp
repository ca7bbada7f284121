// The build's components: entries merged with a prefab instance's overrides,
// field values through the type registry, and a control's or an animation's
// bindings (checked once every object exists, in build_references.cpp).
#include <algorithm>

#include "platform/media/media.h"
#include "platform/scene_io/scene_build.hpp"
#include "platform/ui/ui.h"

namespace farm {
namespace loader_detail {

// Pairs each prefab entry with at most one override entry, then hands the pairs to component() in
// order. With base types A, B, A and overrides A, C, the first A takes override 0, B and the
// second A stay as they are, and C becomes a fourth component. Two overrides of type A would go to
// the two base As in turn. Each entry travels with its own Site, so that an error names the file
// the value came from.
void Build::components(Object& o, const json& j, const Site& s, const RootOverride* ov, const std::string& path) {
  std::vector<std::pair<CompSource, CompSource>> list;  // base, and its override (entry may be null)
  if (auto it = j.find("components"); it != j.end()) {
    if (!it->is_array()) refuse(*s.file, path, "components", "expected an array, found " + describe(*it));
    for (const json& c : *it) list.push_back({CompSource{&c, s}, CompSource{nullptr, s}});
  }
  std::vector<bool> used;
  if (ov && ov->components) {
    const json& overs = *ov->components;
    // Parallel to the override array: an entry is marked once a base component has taken it, so it
    // is neither merged twice nor added again below.
    used.assign(overs.size(), false);
    // Every override is checked before any merging, because the loops below read overs[i]["type"]
    // without looking: on a const json that needs the key to exist.
    for (size_t i = 0; i < overs.size(); ++i) {
      const std::string field = indexed("overrides.components", i);
      if (!overs[i].is_object()) refuse(*ov->site.file, path, field, "expected an object, found " + describe(overs[i]));
      auto t = overs[i].find("type");
      if (t == overs[i].end()) refuse(*ov->site.file, path, field + ".type", "missing");
      // Called for its check alone; the result is not needed here.
      readString(*t, ov->site, path, field + ".type");
    }
    // An override entry merges into the prefab's first component of its type.
    for (auto& [base, over] : list) {
      // A malformed base entry is only passed over here. It stays in the list, and component()
      // refuses it with its index.
      if (!base.entry->is_object()) continue;
      auto bt = base.entry->find("type");
      if (bt == base.entry->end() || !bt->is_string()) continue;
      for (size_t i = 0; i < overs.size(); ++i)
        if (!used[i] && overs[i]["type"] == *bt) {
          used[i] = true;
          over = CompSource{&overs[i], ov->site};
          break;
        }
    }
    // Overrides that matched nothing become components of their own, after the prefab's. The index
    // in their error messages is then the place in the merged list, not the one in the overrides.
    for (size_t i = 0; i < overs.size(); ++i)
      if (!used[i]) list.push_back({CompSource{&overs[i], ov->site}, CompSource{nullptr, ov->site}});
  }
  for (size_t i = 0; i < list.size(); ++i) component(o, list[i].first, list[i].second, i, path);
}

// Looks a type up in the registry once per name and build. A miss is remembered as null too, so a
// name not found the first time stays unknown for this Build.
const TypeInfo* Build::typeNamed(const std::string& name) {
  auto it = types_.find(name);
  if (it != types_.end()) return it->second;
  const TypeInfo* t = Registry::global().find(name);
  types_.emplace(name, t);
  return t;
}

// Fills a name table for the type at its first use. The table points into t.fields, so that list
// must not change or move while the Build is in use.
const FieldInfo* Build::fieldOf(const TypeInfo& t, const std::string& name) {
  auto& table = fields_[&t];
  if (table.empty())
    for (const FieldInfo& f : t.fields) table.emplace(f.name, &f);
  auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}

// Makes one component: both entries are checked first, then the type is resolved, the component
// added, and its fields, enabled flag and bindings set in that order. Code after each refuse()
// counts on it not returning; the iterators and pointers just tested are used without another
// check.
void Build::component(Object& o, const CompSource& base, const CompSource& over, size_t index, const std::string& path) {
  const std::string at = indexed("components", index);
  // The base entry is never null; the override's is null when nothing was merged into this
  // component.
  for (const CompSource* src : {&base, &over}) {
    if (!src->entry) continue;
    if (!src->entry->is_object()) refuse(*src->site.file, path, at, "expected an object, found " + describe(*src->entry));
    checkKeys(*src->entry, {"type", "fields", "enabled", "onClick", "events"}, src->site, path, at + ".");
    if (auto f = src->entry->find("fields"); f != src->entry->end() && !f->is_object())
      refuse(*src->site.file, path, at + ".fields", "expected an object, found " + describe(*f));
  }
  // The type comes from the base entry alone: an override is paired only when its type is equal.
  auto ti = base.entry->find("type");
  if (ti == base.entry->end()) refuse(*base.site.file, path, at + ".type", "missing");
  const std::string& typeName = readString(*ti, base.site, path, at + ".type");
  const TypeInfo* type = typeNamed(typeName);
  if (!type) refuse(*base.site.file, path, at + ".type", "unknown type '" + typeName + "'");
  if (!type->factory) refuse(*base.site.file, path, at + ".type", "type '" + typeName + "' cannot be placed in a scene");
  Component& c = o.addComponent(type->factory());

  // Fields: the base entry's, except those the override gives again.
  const json* overFields = nullptr;
  // A field the override names is not read from the base at all, so a reference is not queued
  // twice and an array is replaced whole: base [1, 2, 3] with override [9] leaves one element.
  if (over.entry)
    if (auto f = over.entry->find("fields"); f != over.entry->end()) overFields = &*f;
  if (auto f = base.entry->find("fields"); f != base.entry->end())
    for (auto it = f->begin(); it != f->end(); ++it)
      if (!overFields || !overFields->contains(it.key())) setField(c, *type, it.key(), it.value(), base.site, path);
  if (overFields)
    for (auto it = overFields->begin(); it != overFields->end(); ++it)
      setField(c, *type, it.key(), it.value(), over.site, path);

  // Takes the override's value if the key is there, else the base's, together with the site it
  // came from. Lists are not joined: an override's empty onClick array leaves the button with no
  // bindings from the prefab. A json null still counts as given and goes on to the reader.
  auto pick = [&](const char* key) -> std::pair<const json*, const Site*> {
    if (over.entry)
      if (auto it = over.entry->find(key); it != over.entry->end()) return {&*it, &over.site};
    if (auto it = base.entry->find(key); it != base.entry->end()) return {&*it, &base.site};
    return {nullptr, nullptr};
  };
  // Set after the fields, so that whatever reacts to the flag finds the scene's plain values in
  // place. References queued in refs_ are not filled in yet.
  if (auto [v, site] = pick("enabled"); v) c.setEnabled(readBool(*v, *site, path, typeName + ".enabled"));
  if (auto [v, site] = pick("onClick"); v) onClick(c, *v, *site, path, typeName);
  if (auto [v, site] = pick("events"); v) events(c, *v, *site, path, typeName);
}

void Build::setField(Component& c, const TypeInfo& t, const std::string& key, const json& v, const Site& s,
                     const std::string& path) {
  const std::string label = t.name + "." + key;
  const FieldInfo* f = fieldOf(t, key);
  if (!f) refuse(*s.file, path, label, "unknown field of " + t.name);
  // A class-level value would not belong to this one component, so a scene entry may not change
  // it.
  if (f->classLevel) refuse(*s.file, path, label, "a class-level value of " + t.name + ", not set by scenes");
  if (!f->isArray) {
    // A plain field is handled as element 0, which lets setElement() serve both cases.
    setElement(c, *f, 0, v, s, path, label);
    return;
  }
  if (!v.is_array()) refuse(*s.file, path, label, "expected an array, found " + describe(v));
  // The array gets its final length before any element is set, since setElement() writes by index.
  // An empty json array leaves an empty field.
  f->resize(c, v.size());
  for (size_t i = 0; i < v.size(); ++i) setElement(c, *f, i, v[i], s, path, indexed(label, i));
}

// Converts one json value by the field's kind and stores it at index i. The readers are given the
// label for their own errors; a value that reads well but that the setter turns down leaves ok
// false and is refused at the end.
void Build::setElement(Component& c, const FieldInfo& f, size_t i, const json& v, const Site& s,
                       const std::string& path, const std::string& label) {
  bool ok = true;
  switch (f.kind) {
    case FieldKind::Int: ok = f.set(c, i, Value(readInt(v, s, path, label))); break;
    case FieldKind::Float: ok = f.set(c, i, Value(readFloat(v, s, path, label))); break;
    case FieldKind::Bool: ok = f.set(c, i, Value(readBool(v, s, path, label))); break;
    case FieldKind::String: ok = f.set(c, i, Value(readString(v, s, path, label))); break;
    case FieldKind::Enum: {
      int ordinal = -1;
      if (v.is_string()) {
        const std::string& n = v.get_ref<const std::string&>();
        // The ordinal is the name's position in enumNames. With three names the last one gives 2,
        // the same as writing the number 2; the number 3 is refused as out of range.
        auto it = std::find(f.enumNames.begin(), f.enumNames.end(), n);
        if (it == f.enumNames.end()) {
          std::string list;
          for (const auto& e : f.enumNames) list += (list.empty() ? "" : ", ") + e;
          refuse(*s.file, path, label, "unknown enum name '" + n + "' (expected one of: " + list + ")");
        }
        ordinal = static_cast<int>(it - f.enumNames.begin());
      } else if (toInt(v, ordinal)) {
        if (ordinal < 0 || ordinal >= static_cast<int>(f.enumNames.size()))
          refuse(*s.file, path, label, "enum value " + std::to_string(ordinal) + " is out of range (0 to " +
                                           std::to_string(static_cast<int>(f.enumNames.size()) - 1) + ")");
      } else {
        refuse(*s.file, path, label, "expected an enum name, found " + describe(v));
      }
      ok = f.set(c, i, Value(ordinal));
      break;
    }
    case FieldKind::Vec3:
      // A field without a Vec3 setter ends in the common refusal below instead of a call through
      // an empty setter.
      if (!f.setVec3) { ok = false; break; }
      f.setVec3(c, i, readVec3(v, s, path, label, true));
      break;
    case FieldKind::ObjectRef:
    case FieldKind::ComponentRef:
      // Null clears the reference at once. An empty string is not another way to write null: it is
      // refused.
      if (v.is_null()) {
        ok = f.setRef(c, i, nullptr);
      } else if (v.is_string() && !v.get_ref<const std::string&>().empty() && v.get_ref<const std::string&>()[0] == '#') {
        // Only queued here. The entry keeps the addresses of the component and its field
        // description, so both must stay where they are until the queue has been worked off.
        refs_.push_back({&c, &f, i, v.get<std::string>(), s, path, label});
      } else {
        refuse(*s.file, path, label, "expected a reference \"#id\" or \"#id/child/path\" or null, found " + describe(v));
      }
      break;
  }
  if (!ok) refuse(*s.file, path, label, "the field does not take " + describe(v));
}

// [{"target": "#id", "call": "Operation", "arg": 1}]: scene-only bindings of
// a button to operations; arguments are kept as text ("" = none).
std::string Build::argText(const json& a, const Site& s, const std::string& path, const std::string& label) {
  if (a.is_null()) return "";
  if (a.is_string()) return a.get<std::string>();
  if (a.is_boolean()) return a.get<bool>() ? "true" : "false";
  // The json text of the number: 1 becomes "1" and 1.5 becomes "1.5". The string "1" gives the
  // same text, so the receiver cannot tell the two apart.
  if (a.is_number()) return a.dump();
  refuse(*s.file, path, label, "expected a number, string or boolean argument, found " + describe(a));
}

// Reads the part that button and animation entries share. A missing arg leaves the caller's string
// untouched, so callers pass one that is already empty.
void Build::bindingCommon(const json& e, const Site& s, const std::string& path, const std::string& label,
                          std::string& target, std::string& call, std::string& arg) {
  auto t = e.find("target");
  if (t == e.end()) refuse(*s.file, path, label + ".target", "missing");
  target = readString(*t, s, path, label + ".target");
  if (target.empty() || target[0] != '#')
    refuse(*s.file, path, label + ".target", "expected a reference \"#id\" or \"#id/child/path\", found " + describe(*t));
  auto c = e.find("call");
  if (c == e.end()) refuse(*s.file, path, label + ".call", "missing");
  call = readString(*c, s, path, label + ".call");
  if (auto a = e.find("arg"); a != e.end()) arg = argText(*a, s, path, label + ".arg");
}

void Build::onClick(Component& c, const json& v, const Site& s, const std::string& path, const std::string& typeName) {
  const std::string label = typeName + ".onClick";
  auto* button = dynamic_cast<Button*>(&c);
  if (!button) refuse(*s.file, path, label, "only a Button takes onClick");
  if (!v.is_array()) refuse(*s.file, path, label, "expected an array of {target, call, arg}, found " + describe(v));
  // Three parallel arrays, one slot per entry, sized before the loop because bindingCommon()
  // writes straight into their elements. The targets stay empty references here.
  button->onClickTargets.assign(v.size(), Ref<Object>());
  button->onClickCalls.assign(v.size(), "");
  button->onClickArgs.assign(v.size(), "");
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string el = indexed(label, i);
    if (!v[i].is_object()) refuse(*s.file, path, el, "expected {target, call, arg}, found " + describe(v[i]));
    checkKeys(v[i], {"target", "call", "arg"}, s, path, el + ".");
    std::string target;
    bindingCommon(v[i], s, path, el, target, button->onClickCalls[i], button->onClickArgs[i]);
    // The leading flag tells a button's binding (true) from an animation's (false), and i leads
    // back to the slot whose target is still empty.
    bindings_.push_back({true, &c, i, target, button->onClickCalls[i], s, path, el});
  }
}

// Works like onClick(), with a required time for each entry as a fourth parallel array. Entries
// keep the order of the file; the same index in all four arrays belongs to one event.
void Build::events(Component& c, const json& v, const Site& s, const std::string& path, const std::string& typeName) {
  const std::string label = typeName + ".events";
  auto* clip = dynamic_cast<AnimationClip*>(&c);
  if (!clip) refuse(*s.file, path, label, "only an AnimationClip takes events");
  if (!v.is_array()) refuse(*s.file, path, label, "expected an array of {time, target, call, arg}, found " + describe(v));
  clip->eventTimes.assign(v.size(), 0.0f);
  clip->eventTargets.assign(v.size(), Ref<Object>());
  clip->eventCalls.assign(v.size(), "");
  clip->eventArgs.assign(v.size(), "");
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string el = indexed(label, i);
    if (!v[i].is_object()) refuse(*s.file, path, el, "expected {time, target, call, arg}, found " + describe(v[i]));
    checkKeys(v[i], {"time", "target", "call", "arg"}, s, path, el + ".");
    auto t = v[i].find("time");
    if (t == v[i].end()) refuse(*s.file, path, el + ".time", "missing");
    clip->eventTimes[i] = readFloat(*t, s, path, el + ".time");
    std::string target;
    bindingCommon(v[i], s, path, el, target, clip->eventCalls[i], clip->eventArgs[i]);
    bindings_.push_back({false, &c, i, target, clip->eventCalls[i], s, path, el});
  }
}

}  // namespace loader_detail
}  // namespace farm
