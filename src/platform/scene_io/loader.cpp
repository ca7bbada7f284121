// Scene and prefab files to scene objects, through the type registry.
//
// A build makes two passes: objects, components and plain field values in
// file order; then, once every object exists, references and control or
// animation bindings (so a field may name an object further down the file or
// inside a prefab instance). Any fault refuses the whole file with one
// ContentError "FILE: OBJECT/PATH: FIELD: what is wrong"; the engine drops
// the objects already made, so a bad file never leaves half a scene.
//
// Sections: messages | values | files | the build | objects | components and
// fields | references and bindings | scene loader

#include "platform/scene_io/loader.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "platform/core/files.h"
#include "platform/core/registry.h"
#include "platform/media/media.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"

namespace farm {
namespace {

using json = nlohmann::json;

// ---------------------------------------------------------------- messages

[[noreturn]] void refuse(const std::string& file, const std::string& path, const std::string& field,
                         const std::string& what) {
  throw ContentError(file + ": " + (path.empty() ? "-" : path) + ": " + (field.empty() ? "-" : field) +
                     ": " + what);
}

// How a value reads in a message: "the string \"abc\"", "the number 3", "an array".
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case json::value_t::string: {
      std::string s = v.get<std::string>();
      if (s.size() > 40) s = s.substr(0, 37) + "...";
      return "the string \"" + s + "\"";
    }
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "the number " + v.dump();
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "a value";
  }
}

std::string indexed(const std::string& base, size_t i) { return base + "[" + std::to_string(i) + "]"; }

// The class name a component reference asks for, without namespaces.
std::string shortTypeName(const std::string& t) {
  size_t p = t.rfind("::");
  return p == std::string::npos ? t : t.substr(p + 2);
}

// ---------------------------------------------------------------- values

// Where a value was written: the file (for messages) and the scope its
// references resolve in (the scene file, or one prefab instance).
struct Scope {
  std::unordered_map<std::string, Object*> ids;
  std::string where;  // "scenes/x.json" or "prefab 'sack'"
};

struct Site {
  const std::string* file;
  Scope* scope;
};

bool toInt(const json& v, int& out) {
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT_MAX)) return false;
    out = static_cast<int>(u);
    return true;
  }
  if (v.is_number_integer()) {
    auto i = v.get<int64_t>();
    if (i < INT_MIN || i > INT_MAX) return false;
    out = static_cast<int>(i);
    return true;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (d != std::floor(d) || d < INT_MIN || d > INT_MAX) return false;
    out = static_cast<int>(d);
    return true;
  }
  return false;
}

// [x, y, z]; with allowTwo, [x, y] leaves z at 0 (UI anchors and sizes).
Vec3 readVec3(const json& v, const Site& s, const std::string& path, const std::string& field,
              bool allowTwo = false) {
  const size_t least = allowTwo ? 2 : 3;
  if (!v.is_array() || v.size() < least || v.size() > 3)
    refuse(*s.file, path, field,
           std::string("expected ") + (allowTwo ? "[x, y] or [x, y, z]" : "[x, y, z]") + ", found " +
               describe(v));
  Vec3 out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number())
      refuse(*s.file, path, field, "expected numbers in [x, y, z], found " + describe(v[i]));
    out[static_cast<int>(i)] = v[i].get<float>();
  }
  return out;
}

float readFloat(const json& v, const Site& s, const std::string& path, const std::string& field) {
  if (!v.is_number()) refuse(*s.file, path, field, "expected a number, found " + describe(v));
  return v.get<float>();
}

bool readBool(const json& v, const Site& s, const std::string& path, const std::string& field) {
  if (!v.is_boolean()) refuse(*s.file, path, field, "expected true or false, found " + describe(v));
  return v.get<bool>();
}

const std::string& readString(const json& v, const Site& s, const std::string& path,
                              const std::string& field) {
  if (!v.is_string()) refuse(*s.file, path, field, "expected a string, found " + describe(v));
  return v.get_ref<const std::string&>();
}

// A tag the game knows: a misspelt one would make an object no trigger ever counts.
const std::string& readTag(const json& v, const Site& s, const std::string& path) {
  const std::string& tag = readString(v, s, path, "tag");
  if (!Registry::global().isTag(tag))
    refuse(*s.file, path, "tag", "unknown tag '" + tag + "' (expected one of: " + Registry::global().tagList() + ")");
  return tag;
}

int readInt(const json& v, const Site& s, const std::string& path, const std::string& field) {
  int out = 0;
  if (!toInt(v, out)) refuse(*s.file, path, field, "expected an integer, found " + describe(v));
  return out;
}

void checkKeys(const json& obj, std::initializer_list<const char*> allowed, const Site& s,
               const std::string& path, const std::string& prefix) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool ok = false;
    for (const char* a : allowed)
      if (it.key() == a) { ok = true; break; }
    if (!ok) {
      std::string list;
      for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
      refuse(*s.file, path, prefix + it.key(), "unknown key (expected one of: " + list + ")");
    }
  }
}

// A name used as a file under scenes/ or prefabs/: relative, no "." or ".."
// parts, so content cannot reach files outside its own folders.
bool plainContentName(const std::string& n) {
  if (n.empty() || n.front() == '/' || n.find('\\') != std::string::npos || n.find('\0') != std::string::npos)
    return false;
  size_t start = 0;
  while (start <= n.size()) {
    size_t slash = n.find('/', start);
    std::string part = n.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

// ---------------------------------------------------------------- files

// Running out of memory while a scene loads must end in one refusal naming
// the file, not in an abort: freeing a half-read JSON document takes memory
// too (it walks the tree with a stack of its own), and a throw from that
// destructor ends the process. So while a load runs, the first failed
// allocation marks the load as out of memory and lets go of a reserve, the
// documents read so far are left unfreed (the run ends with the refusal),
// and everything else unwinds within the reserve.
std::atomic<bool> gOutOfMemory{false};
void* gReserve = nullptr;
constexpr size_t kReserveBytes = size_t{2} << 20;

void onOutOfMemory() {
  gOutOfMemory = true;
  std::free(gReserve);
  gReserve = nullptr;
  throw std::bad_alloc();
}

// Holds the handler and the reserve for the length of one load.
class LoadMemory {
 public:
  LoadMemory() {
    gOutOfMemory = false;
    gReserve = std::malloc(kReserveBytes);
    if (!gReserve) throw std::bad_alloc();
    previous_ = std::set_new_handler(&onOutOfMemory);
  }
  ~LoadMemory() {
    std::set_new_handler(previous_);
    std::free(gReserve);
    gReserve = nullptr;
    gOutOfMemory = false;
  }
  LoadMemory(const LoadMemory&) = delete;
  LoadMemory& operator=(const LoadMemory&) = delete;

 private:
  std::new_handler previous_ = nullptr;
};

struct FreeUnlessOutOfMemory {
  void operator()(json* j) const {
    if (!gOutOfMemory) delete j;
  }
};
using Document = std::unique_ptr<json, FreeUnlessOutOfMemory>;

// The bytes of a content file; a pipe in its place is refused, never waited on.
std::string readContentFile(const std::string& fullPath, const std::string& label) {
  std::string text, why;
  if (!readRegularFile(fullPath, text, why)) refuse(label, "-", "-", "cannot read the file (" + why + ")");
  return text;
}

Document readJsonFile(const std::string& fullPath, const std::string& label) {
  const std::string text = readContentFile(fullPath, label);
  Document doc(new json());
  try {
    // The document is built in place, so a parse that runs out of memory
    // leaves it to the deleter above instead of freeing it on the way out.
    nlohmann::detail::json_sax_dom_parser<json> dom(*doc, true);
    json::sax_parse(text, &dom, json::input_format_t::json, true, /*ignore_comments=*/true);
  } catch (const json::exception& e) {
    std::string what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " prefix.
    if (size_t close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
      what = what.substr(close + 2);
    // A number too large for a double is out of range rather than a syntax error, and has no position.
    if (auto* p = dynamic_cast<const json::parse_error*>(&e)) what += " (byte " + std::to_string(p->byte) + ")";
    refuse(label, "-", "-", "not valid JSON: " + what);
  }
  return doc;
}

// ---------------------------------------------------------------- the build

// What a prefab instance or grid cell changes on the prefab's root object.
struct RootOverride {
  Site site{};                    // where the instance was written
  std::string name;               // "" keeps the prefab's
  const json* tag = nullptr;
  const json* active = nullptr;
  const json* transform = nullptr;  // merged key by key over the prefab's
  bool hasPosition = false;         // grid cells
  Vec3 position{};
  const json* components = nullptr;  // entries merged by type
  std::string fileId;               // the instance's id ("" keeps the prefab root's)
};

struct PendingRef {
  Component* comp;
  const FieldInfo* field;
  size_t index;
  std::string target;
  Site site;
  std::string path, label;
};

struct PendingBinding {
  bool click;  // Button onClick, else AnimationClip events
  Component* comp;
  size_t index;
  std::string target, call;
  Site site;
  std::string path, label;
};

struct Prefab {
  std::string file;  // "prefabs/NAME.json"
  Document doc;
};

class Build {
 public:
  Build(Engine& e, const std::string& dir) : e_(e), dir_(dir) {}

  // The file being read or built from (an out-of-memory refusal names it).
  const std::string& reading() const { return reading_; }

  void scene(const std::string& file) {
    sceneFile_ = "scenes/" + file;
    reading_ = sceneFile_;
    const Document read = readJsonFile(dir_ + "/scenes/" + file, sceneFile_);
    const json& doc = *read;
    Scope& top = newScope(sceneFile_);
    Site site{&sceneFile_, &top};
    if (!doc.is_object()) refuse(sceneFile_, "-", "-", "a scene file is {\"objects\": [...]}, found " + describe(doc));
    checkKeys(doc, {"objects"}, site, "-", "");
    auto it = doc.find("objects");
    if (it == doc.end()) refuse(sceneFile_, "-", "objects", "missing (a scene file is {\"objects\": [...]})");
    if (!it->is_array()) refuse(sceneFile_, "-", "objects", "expected an array, found " + describe(*it));
    for (const json& o : *it) object(o, nullptr, "", site, nullptr);
    resolve();
  }

 private:
  Scope& newScope(std::string where) {
    scopes_.emplace_back();
    scopes_.back().where = std::move(where);
    return scopes_.back();
  }

  void registerId(const std::string& id, Object& o, const Site& s, const std::string& path) {
    auto [it, fresh] = s.scope->ids.emplace(id, &o);
    if (!fresh) refuse(*s.file, path, "id", "duplicate id '" + id + "' (also used by " + it->second->path() + ")");
  }

  std::string readId(const json& j, const Site& s, const std::string& path) {
    auto it = j.find("id");
    if (it == j.end()) return "";
    const std::string& id = readString(*it, s, path, "id");
    if (id.empty() || id.find('/') != std::string::npos || id.front() == '#')
      refuse(*s.file, path, "id", "an id is a non-empty word without '/' or a leading '#', found " + describe(*it));
    return id;
  }

  // ------------------------------------------------------------- objects

  Object& object(const json& j, Object* parent, const std::string& parentPath, const Site& s,
                 const RootOverride* ov) {
    if (!j.is_object())
      refuse(*s.file, parentPath.empty() ? "-" : parentPath, "-", "an object is {...}, found " + describe(j));
    if (j.contains("prefab")) return instance(j, parent, parentPath, s);
    // The name first: every later message names the object by its path.
    std::string id = readId(j, s, parentPath.empty() ? "-" : parentPath);
    std::string name;
    if (ov && !ov->name.empty()) name = ov->name;
    else if (auto it = j.find("name"); it != j.end()) name = readString(*it, s, parentPath, "name");
    else if (!id.empty()) name = id;
    else name = "Object";
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    if (depth_ >= kMaxDepth)
      refuse(*s.file, parentPath, "children", "objects nested more than " + std::to_string(kMaxDepth) +
                                                  " levels deep (children, prefab instances and grid cells)");
    if (++made_ > kMaxObjects)
      refuse(*s.file, path, "-", "the scene makes more than " + std::to_string(kMaxObjects) + " objects");
    struct Level {
      int& depth;
      ~Level() { --depth; }
    } level{++depth_};
    checkKeys(j, {"id", "name", "tag", "active", "transform", "mesh", "collider", "components", "children", "grid"},
              s, path, "");

    bool active = true;
    if (auto it = j.find("active"); it != j.end()) active = readBool(*it, s, path, "active");
    if (ov && ov->active) active = readBool(*ov->active, ov->site, path, "active");
    Object& o = e_.createObject(name, parent, active);
    if (!id.empty()) registerId(id, o, s, path);
    o.setFileId(ov && !ov->fileId.empty() ? ov->fileId : id);
    if (auto it = j.find("tag"); it != j.end()) o.setTag(readTag(*it, s, path));
    if (ov && ov->tag) o.setTag(readTag(*ov->tag, ov->site, path));

    const json* baseTransform = nullptr;
    if (auto it = j.find("transform"); it != j.end()) baseTransform = &*it;
    transform(o, baseTransform, s, ov ? ov->transform : nullptr, ov ? ov->site : s, path);
    if (ov && ov->hasPosition) o.setLocalPosition(ov->position);
    if (auto it = j.find("mesh"); it != j.end()) mesh(o, *it, s, path);
    if (auto it = j.find("collider"); it != j.end()) collider(o, *it, s, path);
    components(o, j, s, ov, path);
    if (auto it = j.find("grid"); it != j.end()) grid(o, *it, s, path);
    if (auto it = j.find("children"); it != j.end()) {
      if (!it->is_array()) refuse(*s.file, path, "children", "expected an array, found " + describe(*it));
      for (const json& c : *it) object(c, &o, path, s, nullptr);
    }
    return o;
  }

  // Position, rotation (Euler degrees) and scale; an instance's keys replace
  // the prefab's one by one.
  void transform(Object& o, const json* base, const Site& bs, const json* over, const Site& os,
                 const std::string& path) {
    for (auto [t, site] : {std::pair{base, &bs}, std::pair{over, &os}}) {
      if (!t) continue;
      if (!t->is_object()) refuse(*site->file, path, "transform", "expected an object, found " + describe(*t));
      checkKeys(*t, {"position", "rotation", "scale"}, *site, path, "transform.");
    }
    auto pick = [&](const char* key, const Site*& site) -> const json* {
      if (over)
        if (auto it = over->find(key); it != over->end()) { site = &os; return &*it; }
      if (base)
        if (auto it = base->find(key); it != base->end()) { site = &bs; return &*it; }
      return nullptr;
    };
    const Site* site = nullptr;
    if (const json* p = pick("position", site)) o.setLocalPosition(readVec3(*p, *site, path, "transform.position"));
    if (const json* r = pick("rotation", site)) o.setLocalEulerAngles(readVec3(*r, *site, path, "transform.rotation"));
    if (const json* sc = pick("scale", site)) o.setLocalScale(readVec3(*sc, *site, path, "transform.scale"));
  }

  void mesh(Object& o, const json& m, const Site& s, const std::string& path) {
    if (!m.is_object()) refuse(*s.file, path, "mesh", "expected an object, found " + describe(m));
    checkKeys(m, {"shape", "size", "color"}, s, path, "mesh.");
    MeshDesc d;
    d.shape = MeshDesc::Shape::Box;
    if (auto it = m.find("shape"); it != m.end()) {
      const std::string& shape = readString(*it, s, path, "mesh.shape");
      if (shape == "box") d.shape = MeshDesc::Shape::Box;
      else if (shape == "cylinder") d.shape = MeshDesc::Shape::Cylinder;
      else if (shape == "sphere") d.shape = MeshDesc::Shape::Sphere;
      else if (shape == "plane") d.shape = MeshDesc::Shape::Plane;
      else refuse(*s.file, path, "mesh.shape", "unknown enum name '" + shape + "' (expected one of: box, cylinder, sphere, plane)");
    }
    if (auto it = m.find("size"); it != m.end()) d.size = readVec3(*it, s, path, "mesh.size");
    if (auto it = m.find("color"); it != m.end()) d.color = readVec3(*it, s, path, "mesh.color");
    o.mesh = d;
  }

  void collider(Object& o, const json& c, const Site& s, const std::string& path) {
    if (!c.is_object()) refuse(*s.file, path, "collider", "expected an object, found " + describe(c));
    checkKeys(c, {"shape", "size", "radius", "center", "trigger", "isTrigger", "body"}, s, path, "collider.");
    std::string shape = "box";
    if (auto it = c.find("shape"); it != c.end()) shape = readString(*it, s, path, "collider.shape");
    if (shape != "box" && shape != "sphere")
      refuse(*s.file, path, "collider.shape", "unknown enum name '" + shape + "' (expected one of: box, sphere)");
    if (shape == "box" && c.contains("radius"))
      refuse(*s.file, path, "collider.radius", "a box collider takes size, not radius");
    if (shape == "sphere" && c.contains("size"))
      refuse(*s.file, path, "collider.size", "a sphere collider takes radius, not size");
    if (c.contains("trigger") && c.contains("isTrigger"))
      refuse(*s.file, path, "collider.isTrigger", "given twice (trigger and isTrigger)");
    Collider* col = nullptr;
    if (shape == "box") {
      auto& b = o.add<BoxCollider>();
      if (auto it = c.find("size"); it != c.end()) b.size = readVec3(*it, s, path, "collider.size");
      col = &b;
    } else {
      auto& sp = o.add<SphereCollider>();
      if (auto it = c.find("radius"); it != c.end()) sp.radius = readFloat(*it, s, path, "collider.radius");
      col = &sp;
    }
    if (auto it = c.find("center"); it != c.end()) col->center = readVec3(*it, s, path, "collider.center");
    for (const char* key : {"trigger", "isTrigger"})
      if (auto it = c.find(key); it != c.end()) col->isTrigger = readBool(*it, s, path, std::string("collider.") + key);
    auto bit = c.find("body");
    if (bit == c.end()) return;
    if (bit->is_boolean()) {
      if (bit->get<bool>()) o.add<RigidBody>();
      return;
    }
    if (!bit->is_object()) refuse(*s.file, path, "collider.body", "expected an object or true, found " + describe(*bit));
    const json& b = *bit;
    checkKeys(b, {"drag", "kinematic", "isKinematic", "mass", "velocity", "useGravity"}, s, path, "collider.body.");
    if (b.contains("kinematic") && b.contains("isKinematic"))
      refuse(*s.file, path, "collider.body.isKinematic", "given twice (kinematic and isKinematic)");
    auto& rb = o.add<RigidBody>();
    if (auto it = b.find("drag"); it != b.end()) rb.drag = readFloat(*it, s, path, "collider.body.drag");
    if (auto it = b.find("mass"); it != b.end()) rb.mass = readFloat(*it, s, path, "collider.body.mass");
    if (auto it = b.find("velocity"); it != b.end()) rb.velocity = readVec3(*it, s, path, "collider.body.velocity");
    if (auto it = b.find("useGravity"); it != b.end()) rb.useGravity = readBool(*it, s, path, "collider.body.useGravity");
    for (const char* key : {"kinematic", "isKinematic"})
      if (auto it = b.find(key); it != b.end())
        rb.isKinematic = readBool(*it, s, path, std::string("collider.body.") + key);
  }

  void grid(Object& o, const json& g, const Site& s, const std::string& path) {
    if (!g.is_object()) refuse(*s.file, path, "grid", "expected an object, found " + describe(g));
    checkKeys(g, {"prefab", "rows", "cols", "spacing", "origin"}, s, path, "grid.");
    auto need = [&](const char* key) -> const json& {
      auto it = g.find(key);
      if (it == g.end()) refuse(*s.file, path, std::string("grid.") + key, "missing");
      return *it;
    };
    const std::string& prefabName = readString(need("prefab"), s, path, "grid.prefab");
    int rows = readInt(need("rows"), s, path, "grid.rows");
    int cols = readInt(need("cols"), s, path, "grid.cols");
    if (rows < 0 || cols < 0)
      refuse(*s.file, path, "grid", "rows and cols must not be negative (found " + std::to_string(rows) + " x " +
                                        std::to_string(cols) + ")");
    const long long cells = static_cast<long long>(rows) * cols;
    if (cells > kMaxGridCells)
      refuse(*s.file, path, "grid", std::to_string(rows) + " x " + std::to_string(cols) + " = " +
                                        std::to_string(cells) + " cells is more than " +
                                        std::to_string(kMaxGridCells));
    if (made_ + cells > kMaxObjects)
      refuse(*s.file, path, "grid", std::to_string(rows) + " x " + std::to_string(cols) + " = " +
                                        std::to_string(cells) + " cells would make the scene more than " +
                                        std::to_string(kMaxObjects) + " objects (" + std::to_string(made_) +
                                        " before this grid)");
    float sx = 1, sz = 1;
    if (auto it = g.find("spacing"); it != g.end()) {
      if (!it->is_array() || it->size() < 2 || it->size() > 3)
        refuse(*s.file, path, "grid.spacing", "expected [x, z] spacing, found " + describe(*it));
      Vec3 v = readVec3(*it, s, path, "grid.spacing", true);
      sx = v.x;
      sz = it->size() == 3 ? v.z : v.y;
    }
    Vec3 origin{};
    if (auto it = g.find("origin"); it != g.end()) origin = readVec3(*it, s, path, "grid.origin");
    // Cells are named after the prefab's file name alone: a '/' would break child paths.
    const std::string cellBase = prefabName.substr(prefabName.rfind('/') + 1);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        RootOverride ov;
        ov.site = s;
        ov.name = cellBase + " " + std::to_string(r) + "," + std::to_string(c);
        ov.hasPosition = true;
        ov.position = origin + Vec3{sx * static_cast<float>(c), 0, sz * static_cast<float>(r)};
        instantiate(prefabName, &o, path, s, path + "/" + ov.name, "grid.prefab", ov);
      }
  }

  // {"id", "prefab", "transform", "overrides", and name/tag/active as
  // shorthands for the same overrides; "children" adds objects written in the
  // scene after the prefab's own children, "attach" adds them under a child
  // of the prefab named by its path}.
  Object& instance(const json& j, Object* parent, const std::string& parentPath, const Site& s) {
    const std::string where = parentPath.empty() ? "-" : parentPath;
    std::string id = readId(j, s, where);
    const std::string& prefabName = readString(*j.find("prefab"), s, where, "prefab");
    const json* overrides = nullptr;
    if (auto it = j.find("overrides"); it != j.end()) {
      if (!it->is_object()) refuse(*s.file, where, "overrides", "expected an object, found " + describe(*it));
      overrides = &*it;
    }
    RootOverride ov;
    ov.site = s;
    ov.fileId = id;
    auto take = [&](const char* key) -> const json* {
      const json* top = nullptr;
      const json* in = nullptr;
      if (auto it = j.find(key); it != j.end()) top = &*it;
      if (overrides)
        if (auto it = overrides->find(key); it != overrides->end()) in = &*it;
      if (top && in) refuse(*s.file, where, key, "given twice (on the instance and in overrides)");
      return top ? top : in;
    };
    if (const json* n = take("name")) ov.name = readString(*n, s, where, "name");
    ov.tag = take("tag");
    ov.active = take("active");
    // Shown in messages before the prefab is read: the override name, else the id.
    std::string label = !ov.name.empty() ? ov.name : (!id.empty() ? id : prefabName);
    const std::string path = parentPath.empty() ? label : parentPath + "/" + label;
    checkKeys(j, {"id", "prefab", "transform", "overrides", "name", "tag", "active", "children", "attach"},
              s, path, "");
    if (overrides) {
      checkKeys(*overrides, {"name", "tag", "active", "components"}, s, path, "overrides.");
      if (auto it = overrides->find("components"); it != overrides->end()) {
        if (!it->is_array())
          refuse(*s.file, path, "overrides.components", "expected an array, found " + describe(*it));
        ov.components = &*it;
      }
    }
    if (auto it = j.find("transform"); it != j.end()) ov.transform = &*it;
    Object& root = instantiate(prefabName, parent, parentPath, s, path, "prefab", ov, id);
    if (!id.empty()) registerId(id, root, s, root.path());
    // Added children belong to the instance's file: their ids and references
    // resolve there, so a level can fit a prefab with parts that name its objects.
    if (auto it = j.find("children"); it != j.end()) {
      if (!it->is_array()) refuse(*s.file, path, "children", "expected an array, found " + describe(*it));
      for (const json& c : *it) object(c, &root, root.path(), s, nullptr);
    }
    if (auto it = j.find("attach"); it != j.end()) {
      if (!it->is_object())
        refuse(*s.file, path, "attach", "expected an object of child paths, found " + describe(*it));
      for (auto at = it->begin(); at != it->end(); ++at) {
        const std::string field = "attach." + at.key();
        Object* under = at.key().empty() ? &root : root.findPath(at.key());
        if (!under) refuse(*s.file, path, field, "no child '" + at.key() + "' in prefab '" + prefabName + "'");
        if (!at->is_array()) refuse(*s.file, path, field, "expected an array, found " + describe(*at));
        for (const json& c : *at) object(c, under, under->path(), s, nullptr);
      }
    }
    return root;
  }

  Object& instantiate(const std::string& name, Object* parent, const std::string& parentPath, const Site& s,
                      const std::string& path, const std::string& field, RootOverride& ov,
                      const std::string& instanceId = "") {
    if (std::find(stack_.begin(), stack_.end(), name) != stack_.end()) {
      std::string chain;
      for (auto it = std::find(stack_.begin(), stack_.end(), name); it != stack_.end(); ++it) chain += *it + " -> ";
      refuse(*s.file, path, field, "prefab reference cycle: " + chain + name);
    }
    const Prefab& p = prefab(name, s, path, field);
    const json& obj = (*p.doc)["object"];
    if (ov.name.empty()) {
      // Name: the prefab root's name, else the instance's id, else its own id.
      if (auto it = obj.find("name"); it != obj.end() && it->is_string()) ov.name = it->get<std::string>();
      else if (!instanceId.empty()) ov.name = instanceId;
    }
    Scope& inner = newScope("prefab '" + name + "'");
    stack_.push_back(name);
    Object& root = object(obj, parent, parentPath, Site{&p.file, &inner}, &ov);
    stack_.pop_back();
    return root;
  }

  const Prefab& prefab(const std::string& name, const Site& s, const std::string& path, const std::string& field) {
    if (auto it = prefabs_.find(name); it != prefabs_.end()) return it->second;
    if (!plainContentName(name))
      refuse(*s.file, path, field, "a prefab is named by a file of prefabs/ without \"..\" or a leading '/', found '" + name + "'");
    const std::string full = dir_ + "/prefabs/" + name + ".json";
    Prefab p;
    p.file = "prefabs/" + name + ".json";
    if (::access(full.c_str(), F_OK) != 0)
      refuse(*s.file, path, field, "prefab '" + name + "' not found (no file " + p.file + ")");
    reading_ = p.file;
    p.doc = readJsonFile(full, p.file);
    reading_ = sceneFile_;
    const json& doc = *p.doc;
    Site ps{&p.file, nullptr};
    if (!doc.is_object()) refuse(p.file, "-", "-", "a prefab file is {\"object\": {...}}, found " + describe(doc));
    checkKeys(doc, {"object"}, ps, "-", "");
    auto it = doc.find("object");
    if (it == doc.end()) refuse(p.file, "-", "object", "missing (a prefab file is {\"object\": {...}})");
    if (!it->is_object()) refuse(p.file, "-", "object", "expected an object, found " + describe(*it));
    if (it->contains("prefab")) refuse(p.file, "-", "object.prefab", "a prefab's root cannot itself be a prefab instance");
    return prefabs_.emplace(name, std::move(p)).first->second;
  }

  // ------------------------------------------------------------- components and fields

  struct CompSource {
    const json* entry;
    Site site;
  };

  void components(Object& o, const json& j, const Site& s, const RootOverride* ov, const std::string& path) {
    std::vector<std::pair<CompSource, CompSource>> list;  // base, and its override (entry may be null)
    if (auto it = j.find("components"); it != j.end()) {
      if (!it->is_array()) refuse(*s.file, path, "components", "expected an array, found " + describe(*it));
      for (const json& c : *it) list.push_back({CompSource{&c, s}, CompSource{nullptr, s}});
    }
    std::vector<bool> used;
    if (ov && ov->components) {
      const json& overs = *ov->components;
      used.assign(overs.size(), false);
      for (size_t i = 0; i < overs.size(); ++i) {
        const std::string field = indexed("overrides.components", i);
        if (!overs[i].is_object()) refuse(*ov->site.file, path, field, "expected an object, found " + describe(overs[i]));
        auto t = overs[i].find("type");
        if (t == overs[i].end()) refuse(*ov->site.file, path, field + ".type", "missing");
        readString(*t, ov->site, path, field + ".type");
      }
      // An override entry merges into the prefab's first component of its type.
      for (auto& [base, over] : list) {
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
      for (size_t i = 0; i < overs.size(); ++i)
        if (!used[i]) list.push_back({CompSource{&overs[i], ov->site}, CompSource{nullptr, ov->site}});
    }
    for (size_t i = 0; i < list.size(); ++i) component(o, list[i].first, list[i].second, i, path);
  }

  const TypeInfo* typeNamed(const std::string& name) {
    auto it = types_.find(name);
    if (it != types_.end()) return it->second;
    const TypeInfo* t = Registry::global().find(name);
    types_.emplace(name, t);
    return t;
  }

  const FieldInfo* fieldOf(const TypeInfo& t, const std::string& name) {
    auto& table = fields_[&t];
    if (table.empty())
      for (const FieldInfo& f : t.fields) table.emplace(f.name, &f);
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
  }

  void component(Object& o, const CompSource& base, const CompSource& over, size_t index, const std::string& path) {
    const std::string at = indexed("components", index);
    for (const CompSource* src : {&base, &over}) {
      if (!src->entry) continue;
      if (!src->entry->is_object()) refuse(*src->site.file, path, at, "expected an object, found " + describe(*src->entry));
      checkKeys(*src->entry, {"type", "fields", "enabled", "onClick", "events"}, src->site, path, at + ".");
      if (auto f = src->entry->find("fields"); f != src->entry->end() && !f->is_object())
        refuse(*src->site.file, path, at + ".fields", "expected an object, found " + describe(*f));
    }
    auto ti = base.entry->find("type");
    if (ti == base.entry->end()) refuse(*base.site.file, path, at + ".type", "missing");
    const std::string& typeName = readString(*ti, base.site, path, at + ".type");
    const TypeInfo* type = typeNamed(typeName);
    if (!type) refuse(*base.site.file, path, at + ".type", "unknown type '" + typeName + "'");
    if (!type->factory) refuse(*base.site.file, path, at + ".type", "type '" + typeName + "' cannot be placed in a scene");
    Component& c = o.addComponent(type->factory());

    // Fields: the base entry's, except those the override gives again.
    const json* overFields = nullptr;
    if (over.entry)
      if (auto f = over.entry->find("fields"); f != over.entry->end()) overFields = &*f;
    if (auto f = base.entry->find("fields"); f != base.entry->end())
      for (auto it = f->begin(); it != f->end(); ++it)
        if (!overFields || !overFields->contains(it.key())) setField(c, *type, it.key(), it.value(), base.site, path);
    if (overFields)
      for (auto it = overFields->begin(); it != overFields->end(); ++it)
        setField(c, *type, it.key(), it.value(), over.site, path);

    auto pick = [&](const char* key) -> std::pair<const json*, const Site*> {
      if (over.entry)
        if (auto it = over.entry->find(key); it != over.entry->end()) return {&*it, &over.site};
      if (auto it = base.entry->find(key); it != base.entry->end()) return {&*it, &base.site};
      return {nullptr, nullptr};
    };
    if (auto [v, site] = pick("enabled"); v) c.setEnabled(readBool(*v, *site, path, typeName + ".enabled"));
    if (auto [v, site] = pick("onClick"); v) onClick(c, *v, *site, path, typeName);
    if (auto [v, site] = pick("events"); v) events(c, *v, *site, path, typeName);
  }

  void setField(Component& c, const TypeInfo& t, const std::string& key, const json& v, const Site& s,
                const std::string& path) {
    const std::string label = t.name + "." + key;
    const FieldInfo* f = fieldOf(t, key);
    if (!f) refuse(*s.file, path, label, "unknown field of " + t.name);
    if (f->classLevel) refuse(*s.file, path, label, "a class-level value of " + t.name + ", not set by scenes");
    if (!f->isArray) {
      setElement(c, *f, 0, v, s, path, label);
      return;
    }
    if (!v.is_array()) refuse(*s.file, path, label, "expected an array, found " + describe(v));
    f->resize(c, v.size());
    for (size_t i = 0; i < v.size(); ++i) setElement(c, *f, i, v[i], s, path, indexed(label, i));
  }

  void setElement(Component& c, const FieldInfo& f, size_t i, const json& v, const Site& s, const std::string& path,
                  const std::string& label) {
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
        if (!f.setVec3) { ok = false; break; }
        f.setVec3(c, i, readVec3(v, s, path, label, true));
        break;
      case FieldKind::ObjectRef:
      case FieldKind::ComponentRef:
        if (v.is_null()) {
          ok = f.setRef(c, i, nullptr);
        } else if (v.is_string() && !v.get_ref<const std::string&>().empty() && v.get_ref<const std::string&>()[0] == '#') {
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
  static std::string argText(const json& a, const Site& s, const std::string& path, const std::string& label) {
    if (a.is_null()) return "";
    if (a.is_string()) return a.get<std::string>();
    if (a.is_boolean()) return a.get<bool>() ? "true" : "false";
    if (a.is_number()) return a.dump();
    refuse(*s.file, path, label, "expected a number, string or boolean argument, found " + describe(a));
  }

  void bindingCommon(const json& e, const Site& s, const std::string& path, const std::string& label,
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

  void onClick(Component& c, const json& v, const Site& s, const std::string& path, const std::string& typeName) {
    const std::string label = typeName + ".onClick";
    auto* button = dynamic_cast<Button*>(&c);
    if (!button) refuse(*s.file, path, label, "only a Button takes onClick");
    if (!v.is_array()) refuse(*s.file, path, label, "expected an array of {target, call, arg}, found " + describe(v));
    button->onClickTargets.assign(v.size(), Ref<Object>());
    button->onClickCalls.assign(v.size(), "");
    button->onClickArgs.assign(v.size(), "");
    for (size_t i = 0; i < v.size(); ++i) {
      const std::string el = indexed(label, i);
      if (!v[i].is_object()) refuse(*s.file, path, el, "expected {target, call, arg}, found " + describe(v[i]));
      checkKeys(v[i], {"target", "call", "arg"}, s, path, el + ".");
      std::string target;
      bindingCommon(v[i], s, path, el, target, button->onClickCalls[i], button->onClickArgs[i]);
      bindings_.push_back({true, &c, i, target, button->onClickCalls[i], s, path, el});
    }
  }

  void events(Component& c, const json& v, const Site& s, const std::string& path, const std::string& typeName) {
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

  // ------------------------------------------------------------- references and bindings

  // "#id" or "#id/child/path" within the scope the reference was written in.
  Object* find(const std::string& target, const Site& s, const std::string& path, const std::string& label) {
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

  static bool argFits(ValueKind kind, const std::string& arg) {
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

  void resolve() {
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
      for (const auto& comp : o->components())
        if (comp->type() && (m = comp->type()->findMethod(b.call))) { owner = comp.get(); break; }
      if (!m)
        refuse(*b.site.file, b.path, b.label + ".call", "no component on '" + b.target + "' (" + o->path() +
                                                            ") has an operation named '" + b.call + "'");
      // The argument as the operation will take it when the control fires
      // (an object argument is looked up then, in the live scene).
      const std::string& arg = b.click ? static_cast<Button*>(b.comp)->onClickArgs[b.index]
                                       : static_cast<AnimationClip*>(b.comp)->eventArgs[b.index];
      if (!arg.empty() && !argFits(m->arg, arg)) {
        const char* kind = m->arg == ValueKind::Int ? "an int" : m->arg == ValueKind::Float ? "a float" : "a bool";
        refuse(*b.site.file, b.path, b.label + ".arg",
               owner->typeName() + "." + b.call + " takes " + kind + ", not '" + arg + "'");
      }
      if (b.click) static_cast<Button*>(b.comp)->onClickTargets[b.index] = Ref<Object>(o);
      else static_cast<AnimationClip*>(b.comp)->eventTargets[b.index] = Ref<Object>(o);
    }
  }

  static constexpr long long kMaxGridCells = 1000000;
  // Real scenes nest a few levels; each level is a frame of this recursion
  // and of the engine's walks over the hierarchy, so a file may not go deeper.
  static constexpr int kMaxDepth = 100;
  // Everything one scene file makes, prefab instances and grid cells
  // included: grids of grids and prefabs of prefabs multiply.
  static constexpr long long kMaxObjects = 2000000;
  int depth_ = 0;
  long long made_ = 0;

  Engine& e_;
  const std::string& dir_;
  std::string sceneFile_;
  std::deque<Scope> scopes_;
  std::unordered_map<std::string, Prefab> prefabs_;
  std::string reading_;  // the file being read or built from, for an out-of-memory refusal
  std::vector<std::string> stack_;  // prefabs being instantiated, outermost first
  std::vector<PendingRef> refs_;
  std::vector<PendingBinding> bindings_;
  std::unordered_map<std::string, const TypeInfo*> types_;
  std::unordered_map<const TypeInfo*, std::unordered_map<std::string, const FieldInfo*>> fields_;
};

}  // namespace

// ---------------------------------------------------------------- scene loader

SceneLoader::SceneLoader(std::string contentDir) : dir_(std::move(contentDir)) {}

std::vector<SceneEntry> SceneLoader::readSceneTable() const {
  const std::string label = "scenes/scenes.json";
  LoadMemory memory;
  Document read;
  try {
    read = readJsonFile(dir_ + "/scenes/scenes.json", label);
  } catch (const std::bad_alloc&) {
    refuse(label, "-", "-", "out of memory while loading " + label);
  }
  const json& doc = *read;
  Site s{&label, nullptr};
  if (!doc.is_object()) refuse(label, "-", "-", "the scene table is {\"scenes\": [...]}, found " + describe(doc));
  checkKeys(doc, {"scenes"}, s, "-", "");
  auto it = doc.find("scenes");
  if (it == doc.end()) refuse(label, "-", "scenes", "missing");
  if (!it->is_array()) refuse(label, "-", "scenes", "expected an array, found " + describe(*it));
  std::vector<SceneEntry> table;
  for (size_t i = 0; i < it->size(); ++i) {
    const json& e = (*it)[i];
    const std::string at = indexed("scenes", i);
    if (!e.is_object()) refuse(label, "-", at, "expected {\"name\", \"file\"}, found " + describe(e));
    checkKeys(e, {"name", "file"}, s, "-", at + ".");
    SceneEntry entry;
    auto n = e.find("name");
    if (n == e.end()) refuse(label, "-", at + ".name", "missing");
    entry.name = readString(*n, s, "-", at + ".name");
    if (auto f = e.find("file"); f != e.end()) {
      entry.file = readString(*f, s, "-", at + ".file");
      if (!plainContentName(entry.file))
        refuse(label, "-", at + ".file", "a scene is a file of scenes/ without \"..\" or a leading '/', found '" +
                                             entry.file + "'");
    }
    table.push_back(std::move(entry));
  }
  return table;
}

void SceneLoader::build(Engine& e, const SceneEntry& entry) const {
  if (entry.file.empty()) return;
  if (!e.isLoading()) throw std::logic_error("SceneLoader::build runs inside a scene load (Engine::loadSceneNow)");
  const std::string label = "scenes/" + entry.file;
  if (!plainContentName(entry.file))
    refuse(label, "-", "-", "a scene is a file of scenes/ without \"..\" or a leading '/'");
  std::unique_ptr<LoadMemory> memory;
  try {
    memory = std::make_unique<LoadMemory>();
  } catch (const std::bad_alloc&) {
    refuse(label, "-", "-", "out of memory while loading " + label);
  }
  Build b(e, dir_);
  try {
    b.scene(entry.file);
  } catch (const json::exception& x) {
    // A shape the checks above did not foresee: still one refusal, no crash.
    refuse(label, "-", "-", x.what());
  } catch (const std::bad_alloc&) {
    const std::string file = b.reading();
    refuse(file, "-", "-", "out of memory while loading " + file);
  }
}

void SceneLoader::install(Engine& e, const std::string& contentDir) {
  SceneLoader loader(contentDir);
  e.setSceneTable(loader.readSceneTable());
  e.setSceneBuilder([loader](Engine& en, int, const SceneEntry& entry) { loader.build(en, entry); });
}

}  // namespace farm
