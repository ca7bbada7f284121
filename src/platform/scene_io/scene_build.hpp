// The scene build's pieces shared by the loader's files and by nothing else:
// the checked readers of JSON values, the refusal message, and the Build
// that makes a scene file's objects in two passes. A .hpp and not a .h: it
// needs the JSON library, which stays out of the headers the game may see.
#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/registry.h"

namespace farm {
namespace loader_detail {

using json = nlohmann::json;

// ---------------------------------------------------------------- messages

// Throws the ContentError "FILE: OBJECT/PATH: FIELD: what is wrong".
[[noreturn]] void refuse(const std::string& file, const std::string& path, const std::string& field,
                         const std::string& what);
std::string describe(const json& v);
std::string indexed(const std::string& base, size_t i);
std::string shortTypeName(const std::string& t);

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

bool toInt(const json& v, int& out);
Vec3 readVec3(const json& v, const Site& s, const std::string& path, const std::string& field,
              bool allowTwo = false);
float readFloat(const json& v, const Site& s, const std::string& path, const std::string& field);
bool readBool(const json& v, const Site& s, const std::string& path, const std::string& field);
const std::string& readString(const json& v, const Site& s, const std::string& path,
                              const std::string& field);
const std::string& readTag(const json& v, const Site& s, const std::string& path);
int readInt(const json& v, const Site& s, const std::string& path, const std::string& field);
// Refuses a key of obj not in allowed (prefix: the field's path before the key).
void checkKeys(const json& obj, std::initializer_list<const char*> allowed, const Site& s,
               const std::string& path, const std::string& prefix);
bool plainContentName(const std::string& n);

// ---------------------------------------------------------------- files

// Holds the out-of-memory handler and a reserve for the length of one load.
class LoadMemory {
 public:
  LoadMemory();
  ~LoadMemory();
  LoadMemory(const LoadMemory&) = delete;
  LoadMemory& operator=(const LoadMemory&) = delete;

 private:
  std::new_handler previous_ = nullptr;
};

// A document read during a load that ran out of memory is left unfreed.
struct FreeUnlessOutOfMemory {
  void operator()(json* j) const;
};
using Document = std::unique_ptr<json, FreeUnlessOutOfMemory>;

Document readJsonFile(const std::string& fullPath, const std::string& label);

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

// One scene file's build: objects, components and plain values in file
// order, then references and bindings (resolve) once every object exists.
class Build {
 public:
  Build(Engine& e, const std::string& dir) : e_(e), dir_(dir) {}

  // The file being read or built from (an out-of-memory refusal names it).
  const std::string& reading() const { return reading_; }

  void scene(const std::string& file);

 private:
  Scope& newScope(std::string where);
  void registerId(const std::string& id, Object& o, const Site& s, const std::string& path);
  std::string readId(const json& j, const Site& s, const std::string& path);

  // ------------------------------------------------------------- objects

  Object& object(const json& j, Object* parent, const std::string& parentPath, const Site& s,
                 const RootOverride* ov);
  void transform(Object& o, const json* base, const Site& bs, const json* over, const Site& os,
                 const std::string& path);
  void mesh(Object& o, const json& m, const Site& s, const std::string& path);
  void collider(Object& o, const json& c, const Site& s, const std::string& path);
  void grid(Object& o, const json& g, const Site& s, const std::string& path);
  Object& instance(const json& j, Object* parent, const std::string& parentPath, const Site& s);
  Object& instantiate(const std::string& name, Object* parent, const std::string& parentPath, const Site& s,
                      const std::string& path, const std::string& field, RootOverride& ov,
                      const std::string& instanceId = "");
  const Prefab& prefab(const std::string& name, const Site& s, const std::string& path, const std::string& field);

  // ------------------------------------------------------------- components and fields

  struct CompSource {
    const json* entry;
    Site site;
  };
  void components(Object& o, const json& j, const Site& s, const RootOverride* ov, const std::string& path);
  const TypeInfo* typeNamed(const std::string& name);
  const FieldInfo* fieldOf(const TypeInfo& t, const std::string& name);
  void component(Object& o, const CompSource& base, const CompSource& over, size_t index, const std::string& path);
  void setField(Component& c, const TypeInfo& t, const std::string& key, const json& v, const Site& s,
                const std::string& path);
  void setElement(Component& c, const FieldInfo& f, size_t i, const json& v, const Site& s, const std::string& path,
                  const std::string& label);
  static std::string argText(const json& a, const Site& s, const std::string& path, const std::string& label);
  void bindingCommon(const json& e, const Site& s, const std::string& path, const std::string& label,
                     std::string& target, std::string& call, std::string& arg);
  void onClick(Component& c, const json& v, const Site& s, const std::string& path, const std::string& typeName);
  void events(Component& c, const json& v, const Site& s, const std::string& path, const std::string& typeName);

  // ------------------------------------------------------------- references and bindings

  Object* find(const std::string& target, const Site& s, const std::string& path, const std::string& label);
  static bool argFits(ValueKind kind, const std::string& arg);
  void resolve();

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

}  // namespace loader_detail
}  // namespace farm
