// The build's first pass over objects: a scene file's objects with their
// transforms, meshes and colliders, prefab instances and grids of them.
#include <unistd.h>

#include <algorithm>

#include "platform/physics/physics.h"
#include "platform/scene_io/scene_build.hpp"

namespace farm {
namespace loader_detail {

// Reads the file, builds its objects depth first in file order, then resolves references last,
// because a reference may name an object that comes later in the file or sits inside a prefab
// instance. sceneFile_ is a member so that the Site copies kept in refs_ and bindings_ can still
// point at it during resolve().
void Build::scene(const std::string& file) {
  sceneFile_ = "scenes/" + file;
  reading_ = sceneFile_;
  const Document read = readJsonFile(dir_ + "/scenes/" + file, sceneFile_);
  const json& doc = *read;
  // The scene's own ids live in this first scope; prefab instances get scopes of their own in
  // instantiate().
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

// Sites keep raw pointers to scopes until resolve() has run. Appending to a std::deque leaves its
// existing elements where they are; in a vector, growth would move them and leave those pointers
// dangling.
Scope& Build::newScope(std::string where) {
  scopes_.emplace_back();
  scopes_.back().where = std::move(where);
  return scopes_.back();
}

// emplace does not replace an existing entry, so on a duplicate the iterator gives the first
// holder, whose path goes into the message. Ids need to be unique within one scope only: two
// instances of the same prefab may repeat the ids inside it.
void Build::registerId(const std::string& id, Object& o, const Site& s, const std::string& path) {
  auto [it, fresh] = s.scope->ids.emplace(id, &o);
  if (!fresh) refuse(*s.file, path, "id", "duplicate id '" + id + "' (also used by " + it->second->path() + ")");
}

// Returns "" when there is no id. A written empty id is refused, so callers can take "" to mean
// that none was given.
std::string Build::readId(const json& j, const Site& s, const std::string& path) {
  auto it = j.find("id");
  if (it == j.end()) return "";
  const std::string& id = readString(*it, s, path, "id");
  // Build::find() cuts "#id/child/path" at the first '/', so an id such as "door/left" would be
  // looked up as id "door" with child "left".
  if (id.empty() || id.find('/') != std::string::npos || id.front() == '#')
    refuse(*s.file, path, "id", "an id is a non-empty word without '/' or a leading '#', found " + describe(*it));
  return id;
}

// Makes one object and, by recursion, everything below it. ov is set only for the root of a
// prefab, where j is the prefab's object and s its file and scope; values taken from ov are read
// with ov->site, so a refusal names the file that wrote them.
Object& Build::object(const json& j, Object* parent, const std::string& parentPath, const Site& s,
                      const RootOverride* ov) {
  if (!j.is_object())
    refuse(*s.file, parentPath.empty() ? "-" : parentPath, "-", "an object is {...}, found " + describe(j));
  // This comes before checkKeys because an instance allows a different set of keys. The call does
  // not pass ov on, which is why prefab() refuses a prefab whose root is itself an instance.
  if (j.contains("prefab")) return instance(j, parent, parentPath, s);
  // The name first: every later message names the object by its path.
  std::string id = readId(j, s, parentPath.empty() ? "-" : parentPath);
  std::string name;
  // The first of these wins: the override's name, the object's own name, its id, then "Object".
  if (ov && !ov->name.empty()) name = ov->name;
  else if (auto it = j.find("name"); it != j.end()) name = readString(*it, s, parentPath, "name");
  else if (!id.empty()) name = id;
  else name = "Object";
  const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
  // Checked before the level is entered: a top-level object sees depth_ 0 and the deepest one
  // allowed sees 99, so 100 levels fit and the next is refused.
  if (depth_ >= kMaxDepth)
    refuse(*s.file, parentPath, "children", "objects nested more than " + std::to_string(kMaxDepth) +
                                                " levels deep (children, prefab instances and grid cells)");
  // Counted before the object is made, so number 2000000 is still built and the next one is
  // refused.
  if (++made_ > kMaxObjects)
    refuse(*s.file, path, "-", "the scene makes more than " + std::to_string(kMaxObjects) + " objects");
  // Prefix ++ yields depth_ itself, so the reference binds to the member and the destructor lowers
  // it again on every way out, a thrown refusal included. Siblings therefore start from the same
  // depth.
  struct Level {
    int& depth;
    ~Level() { --depth; }
  } level{++depth_};
  checkKeys(j, {"id", "name", "tag", "active", "transform", "mesh", "collider", "components", "children", "grid"},
            s, path, "");

  bool active = true;
  if (auto it = j.find("active"); it != j.end()) active = readBool(*it, s, path, "active");
  // The object's own value has been read by now even if it is replaced here, so a wrong type in
  // the prefab is still refused.
  if (ov && ov->active) active = readBool(*ov->active, ov->site, path, "active");
  Object& o = e_.createObject(name, parent, active);
  // For a prefab root this is the prefab's own id in the instance's inner scope. The instance's id
  // goes into the outer scope later, in instance(), but it already takes precedence as the file id
  // on the next line.
  if (!id.empty()) registerId(id, o, s, path);
  o.setFileId(ov && !ov->fileId.empty() ? ov->fileId : id);
  if (auto it = j.find("tag"); it != j.end()) o.setTag(readTag(*it, s, path));
  if (ov && ov->tag) o.setTag(readTag(*ov->tag, ov->site, path));

  const json* baseTransform = nullptr;
  if (auto it = j.find("transform"); it != j.end()) baseTransform = &*it;
  transform(o, baseTransform, s, ov ? ov->transform : nullptr, ov ? ov->site : s, path);
  // Must follow transform(): a grid cell's position replaces the one in the prefab, while the
  // prefab's rotation and scale stay.
  if (ov && ov->hasPosition) o.setLocalPosition(ov->position);
  if (auto it = j.find("mesh"); it != j.end()) mesh(o, *it, s, path);
  if (auto it = j.find("collider"); it != j.end()) collider(o, *it, s, path);
  components(o, j, s, ov, path);
  // Grid cells are made before the written children, so they come first among those that this
  // object's own entry adds.
  if (auto it = j.find("grid"); it != j.end()) grid(o, *it, s, path);
  if (auto it = j.find("children"); it != j.end()) {
    if (!it->is_array()) refuse(*s.file, path, "children", "expected an array, found " + describe(*it));
    for (const json& c : *it) object(c, &o, path, s, nullptr);
  }
  return o;
}

// Position, rotation (Euler degrees) and scale; an instance's keys replace
// the prefab's one by one.
void Build::transform(Object& o, const json* base, const Site& bs, const json* over, const Site& os,
                      const std::string& path) {
  // Both layers are checked in full, each against its own site, so a misspelt key in the prefab is
  // refused even when the instance supplies the transform.
  for (auto [t, site] : {std::pair{base, &bs}, std::pair{over, &os}}) {
    if (!t) continue;
    if (!t->is_object()) refuse(*site->file, path, "transform", "expected an object, found " + describe(*t));
    checkKeys(*t, {"position", "rotation", "scale"}, *site, path, "transform.");
  }
  // Returns the value to use and sets site to the file it came from, so a bad vector is reported
  // there. With a prefab giving position [1,0,0] and scale [2,2,2] and an instance giving position
  // [5,0,0], the object gets position 5,0,0 and scale 2,2,2. A key in neither layer gives null and
  // its setter is not called.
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

// Without a shape the mesh is a box; an absent size or color keeps the MeshDesc default. The
// finished description is assigned at the end in one step.
void Build::mesh(Object& o, const json& m, const Site& s, const std::string& path) {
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

// Adds a box or sphere collider and, if "body" asks for it, a RigidBody on the same object. Keys
// left out keep the component's defaults.
void Build::collider(Object& o, const json& c, const Site& s, const std::string& path) {
  if (!c.is_object()) refuse(*s.file, path, "collider", "expected an object, found " + describe(c));
  checkKeys(c, {"shape", "size", "radius", "center", "trigger", "isTrigger", "body"}, s, path, "collider.");
  std::string shape = "box";
  if (auto it = c.find("shape"); it != c.end()) shape = readString(*it, s, path, "collider.shape");
  if (shape != "box" && shape != "sphere")
    refuse(*s.file, path, "collider.shape", "unknown enum name '" + shape + "' (expected one of: box, sphere)");
  // The default shape counts here too: {"radius": 1} without a shape is a box and is refused.
  if (shape == "box" && c.contains("radius"))
    refuse(*s.file, path, "collider.radius", "a box collider takes size, not radius");
  if (shape == "sphere" && c.contains("size"))
    refuse(*s.file, path, "collider.size", "a sphere collider takes radius, not size");
  // Both spellings set the same flag. Refusing the pair means the loop below finds at most one of
  // them, so its order does not matter.
  if (c.contains("trigger") && c.contains("isTrigger"))
    refuse(*s.file, path, "collider.isTrigger", "given twice (trigger and isTrigger)");
  // Center and trigger are set through the base pointer, once for both shapes.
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
  // true adds a body with default values; false is the same as leaving the key out.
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

// Makes rows x cols instances of one prefab as children of o. Zero rows or columns is allowed and
// makes none.
void Build::grid(Object& o, const json& g, const Site& s, const std::string& path) {
  if (!g.is_object()) refuse(*s.file, path, "grid", "expected an object, found " + describe(g));
  checkKeys(g, {"prefab", "rows", "cols", "spacing", "origin"}, s, path, "grid.");
  // refuse() does not return, so the iterator is dereferenced only when the key was found.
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
  // Widened before multiplying: 100000 x 100000 is 10000000000, which does not fit a 32-bit int
  // and could otherwise slip past the limit.
  const long long cells = static_cast<long long>(rows) * cols;
  if (cells > kMaxGridCells)
    refuse(*s.file, path, "grid", std::to_string(rows) + " x " + std::to_string(cols) + " = " +
                                      std::to_string(cells) + " cells is more than " +
                                      std::to_string(kMaxGridCells));
  // Refuses early, before any cell is built. With 1500000 objects made, a grid of 600000 cells
  // would reach 2100000 and is refused here. A cell counts as one object in this sum; whatever its
  // prefab holds below the root is counted as object() makes it.
  if (made_ + cells > kMaxObjects)
    refuse(*s.file, path, "grid", std::to_string(rows) + " x " + std::to_string(cols) + " = " +
                                      std::to_string(cells) + " cells would make the scene more than " +
                                      std::to_string(kMaxObjects) + " objects (" + std::to_string(made_) +
                                      " before this grid)");
  float sx = 1, sz = 1;
  if (auto it = g.find("spacing"); it != g.end()) {
    if (!it->is_array() || it->size() < 2 || it->size() > 3)
      refuse(*s.file, path, "grid.spacing", "expected [x, z] spacing, found " + describe(*it));
    // With two numbers, [x, z], the second arrives in v.y; with three it is v.z that counts and
    // the middle one is ignored. So [2, 3] and [2, 0, 3] both give sx 2 and sz 3.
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
      // Columns run along x and rows along z. With spacing [1.5, 2] and no origin, row 2, column 3
      // lies at 4.5, 0, 4.
      ov.position = origin + Vec3{sx * static_cast<float>(c), 0, sz * static_cast<float>(r)};
      // No instance id is passed and ov.fileId stays empty, so a cell keeps the file id of the
      // prefab's root and adds no id to this scope.
      instantiate(prefabName, &o, path, s, path + "/" + ov.name, "grid.prefab", ov);
    }
}

// {"id", "prefab", "transform", "overrides", and name/tag/active as
// shorthands for the same overrides; "children" adds objects written in the
// scene after the prefab's own children, "attach" adds them under a child
// of the prefab named by its path}.
Object& Build::instance(const json& j, Object* parent, const std::string& parentPath, const Site& s) {
  const std::string where = parentPath.empty() ? "-" : parentPath;
  std::string id = readId(j, s, where);
  // find() needs no check here: object() comes this way only when the key is present.
  const std::string& prefabName = readString(*j.find("prefab"), s, where, "prefab");
  const json* overrides = nullptr;
  if (auto it = j.find("overrides"); it != j.end()) {
    if (!it->is_object()) refuse(*s.file, where, "overrides", "expected an object, found " + describe(*it));
    overrides = &*it;
  }
  RootOverride ov;
  ov.site = s;
  ov.fileId = id;
  // Looks for a key on the instance and in "overrides" and returns null if it is in neither.
  // Giving both is refused, even with equal values, so neither has to win silently.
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
  // tag and active stay unread pointers into the document; object() reads them with ov.site when
  // it applies them to the root.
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
  // path uses the provisional label and serves messages only. The root's real name may come from
  // the prefab, so the steps that add objects below use root.path().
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
    // json keeps object keys in a sorted map, so attachments are made in key order, not in the
    // order they were written. An empty key means the root itself.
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

// Shared by single instances and grid cells: finds the prefab, gives this instance a scope of its
// own and builds the prefab's root with ov applied. May fill in ov.name.
Object& Build::instantiate(const std::string& name, Object* parent, const std::string& parentPath, const Site& s,
                           const std::string& path, const std::string& field, RootOverride& ov,
                           const std::string& instanceId) {
  // stack_ holds the prefabs now being built. If "barn" holds "door" and "door" holds "barn", the
  // message ends in "barn -> door -> barn"; prefabs outside the loop are left out because the
  // chain starts at the first match. Without this check the recursion would go on until an object
  // limit stopped it, with a less useful message.
  if (std::find(stack_.begin(), stack_.end(), name) != stack_.end()) {
    std::string chain;
    for (auto it = std::find(stack_.begin(), stack_.end(), name); it != stack_.end(); ++it) chain += *it + " -> ";
    refuse(*s.file, path, field, "prefab reference cycle: " + chain + name);
  }
  // Nested instances may add to prefabs_ while p is in use. References to unordered_map elements
  // survive a rehash, so p and the &p.file held in Sites stay valid.
  const Prefab& p = prefab(name, s, path, field);
  const json& obj = (*p.doc)["object"];
  if (ov.name.empty()) {
    // Name: the prefab root's name, else the instance's id, else its own id.
    if (auto it = obj.find("name"); it != obj.end() && it->is_string()) ov.name = it->get<std::string>();
    else if (!instanceId.empty()) ov.name = instanceId;
  }
  // A fresh scope per instance lets the same prefab be placed many times: its inner "#id"
  // references find the objects of their own copy.
  Scope& inner = newScope("prefab '" + name + "'");
  stack_.push_back(name);
  Object& root = object(obj, parent, parentPath, Site{&p.file, &inner}, &ov);
  stack_.pop_back();
  return root;
}

// Each prefab file is read and parsed once per build; later uses get the stored document.
const Prefab& Build::prefab(const std::string& name, const Site& s, const std::string& path, const std::string& field) {
  if (auto it = prefabs_.find(name); it != prefabs_.end()) return it->second;
  if (!plainContentName(name))
    refuse(*s.file, path, field, "a prefab is named by a file of prefabs/ without \"..\" or a leading '/', found '" + name + "'");
  const std::string full = dir_ + "/prefabs/" + name + ".json";
  Prefab p;
  p.file = "prefabs/" + name + ".json";
  // Tested here so that a missing file is reported at the place that named it, by file, path and
  // field.
  if (::access(full.c_str(), F_OK) != 0)
    refuse(*s.file, path, field, "prefab '" + name + "' not found (no file " + p.file + ")");
  // Set before the read and put back after it. If memory runs out in between, reading_ still names
  // the prefab file, and SceneLoader::build puts that name in its refusal.
  reading_ = p.file;
  p.doc = readJsonFile(full, p.file);
  reading_ = sceneFile_;
  const json& doc = *p.doc;
  // No scope is needed yet, as no id or reference is read here; instantiate() supplies one for
  // each instance.
  Site ps{&p.file, nullptr};
  if (!doc.is_object()) refuse(p.file, "-", "-", "a prefab file is {\"object\": {...}}, found " + describe(doc));
  checkKeys(doc, {"object"}, ps, "-", "");
  auto it = doc.find("object");
  if (it == doc.end()) refuse(p.file, "-", "object", "missing (a prefab file is {\"object\": {...}})");
  if (!it->is_object()) refuse(p.file, "-", "object", "expected an object, found " + describe(*it));
  // object() would hand such a root to instance(), which takes no RootOverride, and the outer
  // instance's name, transform and other changes would be lost.
  if (it->contains("prefab")) refuse(p.file, "-", "object.prefab", "a prefab's root cannot itself be a prefab instance");
  // Stored only after the checks above, so a name found in prefabs_ has a document with an
  // "object" that instantiate() can index directly.
  return prefabs_.emplace(name, std::move(p)).first->second;
}

}  // namespace loader_detail
}  // namespace farm
