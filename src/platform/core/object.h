// Scene objects: name, tag, own shown flag, parent and ordered children, a
// transform and components. An object is shown in the hierarchy when it and
// all its parents are shown. World transform values are derived and cached.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace farm {

class Engine;
class Component;
struct TypeInfo;

// Optional look of an object for the windowed renderer.
struct MeshDesc {
  enum class Shape { None, Box, Cylinder, Sphere, Plane };
  Shape shape = Shape::None;
  Vec3 size{1, 1, 1};
  Vec3 color{0.8f, 0.8f, 0.8f};
};

class Object final : public Tracked {
 public:
  ~Object() override;

  // --- identity ---
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }
  bool compareTag(std::string_view t) const { return tag_ == t; }
  Engine& engine() const { return *engine_; }
  // The id the object had in its scene file ("" for objects made in code).
  const std::string& fileId() const { return fileId_; }
  void setFileId(std::string id) { fileId_ = std::move(id); }

  // --- shown state ---
  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void setActive(bool active);
  // Destroy was requested; the object is gone for every Ref and hook.
  bool isDestroying() const { return destroying_; }
  void destroy();
  // Keep this object across scene loads: its root is kept, with everything under it.
  void keepAcrossLoads();
  bool survivesLoads() const;

  // --- hierarchy ---
  Object* parent() const { return parent_; }
  size_t childCount() const { return children_.size(); }
  Object* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  const std::vector<Object*>& children() const { return children_; }
  Object* findChild(std::string_view name) const;
  // Path of child names separated by '/'.
  Object* findPath(std::string_view path) const;
  // keepWorld true keeps the world position and rotation.
  void setParent(Object* parent, bool keepWorld = true);
  void detach() { setParent(nullptr, true); }
  std::string path() const;  // "Root/Child/Leaf"
  Object* root();

  // --- transform ---
  Vec3 localPosition() const { return localPos_; }
  Quat localRotation() const { return localRot_; }
  Vec3 localScale() const { return localScale_; }
  void setLocalPosition(Vec3 p);
  void setLocalRotation(Quat q);
  void setLocalScale(Vec3 s);
  Vec3 localEulerAngles() const { return localRot_.eulerAngles(); }
  void setLocalEulerAngles(Vec3 e) { setLocalRotation(Quat::euler(e)); }
  // World values are kept and worked out again only after a move.
  Vec3 position() const { updateWorld(); return worldPos_; }
  Quat rotation() const { updateWorld(); return worldRot_; }
  Vec3 lossyScale() const { updateWorld(); return worldScale_; }
  void setPosition(Vec3 p);
  void setRotation(Quat q);
  void setPositionAndRotation(Vec3 p, Quat q);
  Vec3 eulerAngles() const { return rotation().eulerAngles(); }
  void setEulerAngles(Vec3 e) { setRotation(Quat::euler(e)); }
  // Rotate by Euler degrees about the object's own axes (self) or world axes.
  void rotate(Vec3 eulerDeg, bool self = true);
  void rotateAround(Vec3 point, Vec3 axis, float degrees);
  // Move along own axes (self) or world axes.
  void translate(Vec3 delta, bool self = true);
  void lookAt(Vec3 worldPoint, Vec3 up = {0, 1, 0});
  Vec3 forward() const { return rotation() * Vec3{0, 0, 1}; }
  Vec3 right() const { return rotation() * Vec3{1, 0, 0}; }
  Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }
  Vec3 transformPoint(Vec3 local) const;
  Vec3 inverseTransformPoint(Vec3 world) const;
  // Grows whenever the world transform of this object may have changed (its
  // own placement or rotation, or an ancestor's, was set): the newest stamp
  // of the object and its ancestors, so that moving a parent costs nothing
  // per child.
  uint64_t transformVersion() const;
  // Stamps of this object's own placement: the first changes whenever its
  // local position, scale or parent is set, the second whenever its local
  // rotation is; neither is ever the same for two objects or two settings.
  // What a cache of an object's parts keys on, since their world transforms
  // move with it (a spinning wheel changes only its rotation stamp).
  uint64_t placeStamp() const { return placeStamp_; }
  uint64_t turnStamp() const { return turnStamp_; }

  // --- components ---
  template <class T>
  T* get() const {
    // A final registered class (a body, a box) is told by its type record:
    // no dynamic_cast for every other component of a moving object.
    if constexpr (std::is_final_v<T>) {
      if (const TypeInfo* type = typeOf<T>()) {
        for (auto& c : components_) {
          if (componentType(*c) == type) {
            if (!isGone(*c)) return static_cast<T*>(c.get());
          } else if (!componentType(*c)) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && !isGone(*c)) return t;
          }
        }
        return nullptr;
      }
    }
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !isGone(*c)) return t;
    return nullptr;
  }
  template <class T>
  T* getInParents() const {
    for (const Object* o = this; o; o = o->parent_)
      if (T* t = o->get<T>()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getAll() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !isGone(*c)) out.push_back(t);
    return out;
  }
  // Adds a component made in code; its type must be registered.
  template <class T, class... A>
  T& add(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *c;
    addComponent(std::move(c));
    return ref;
  }
  Component& addComponent(std::unique_ptr<Component> c);
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  Component* componentOfType(const TypeInfo* type) const;

  // MeshDesc mesh: declared below, beside the list of children.

 private:
  friend class Engine;
  Object(Engine& e, std::string name);
  static bool isGone(const Component& c);
  static const TypeInfo* componentType(const Component& c);
  // T's record in the global registry, or null; kept once found (a record
  // stays where it is when its class registers again).
  static const TypeInfo* registeredType(const std::type_info& t);
  template <class T>
  static const TypeInfo* typeOf() {
    static const TypeInfo* found = nullptr;
    if (!found) found = registeredType(typeid(T));
    return found;
  }
  // Marks the world values (of this object and everything below) to be
  // worked out again. An object already marked has everything below it
  // marked too, and, where it has static colliders, queued for the physics
  // step or pending there (which files them anew, working out the object):
  // the walk stops there.
  void markDirty();
  // New stamps for what was set (place: position, scale or parent; turn:
  // rotation), then markDirty.
  void localChanged(bool place, bool turn);
  void updateWorld() const {
    if (dirty_) refreshWorld();
  }
  void refreshWorld() const;

  // Laid out for the walks of a whole scene (a large field's patches): the
  // child list and the mesh sit together, in one cache line for most
  // objects, then the shown flags, the parent and the components; the names
  // come first, out of the way. The components are declared after
  // everything their destructors may still read.
  Engine* engine_;
  std::string name_, tag_, fileId_;
  std::vector<Object*> children_;

 public:
  MeshDesc mesh;

 private:
  bool active_ = true;
  bool destroying_ = false;
  bool survives_ = false;
  mutable bool dirty_ = true;
  bool queuedMove_ = false;     // already in the engine's moved-collider list
  int colliderCount_ = 0;       // colliders on this object (for the physics move list)
  Object* parent_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 localPos_{}, localScale_{1, 1, 1};
  Quat localRot_{};
  mutable Vec3 worldPos_{}, worldScale_{1, 1, 1};
  mutable Quat worldRot_{};
  uint64_t placeStamp_, turnStamp_;
  friend class Component;
  friend class PhysicsWorld;
};

// A part of an object: behaviours, colliders, UI controls, media.
class Component : public Tracked {
 public:
  ~Component() override = default;
  Object& object() const { return *owner_; }
  Engine& engine() const { return owner_->engine(); }
  bool enabled() const { return enabled_; }
  void setEnabled(bool e);
  // Enabled and on an object shown in the hierarchy.
  bool isActiveAndEnabled() const {
    return enabled_ && !destroying_ && owner_ && owner_->activeInHierarchy() && !owner_->destroying_;
  }
  bool isDestroying() const { return destroying_; }
  // Removes only this component (at the end of the frame).
  void destroy();
  const TypeInfo* type() const { return type_; }
  const std::string& typeName() const;

 protected:
  // Called by the engine as the object is shown or hidden and the flag changes.
  virtual void onEnabledChanged() {}
  virtual void attached() {}  // the owner is set

 private:
  friend class Object;
  friend class Engine;
  Object* owner_ = nullptr;
  const TypeInfo* type_ = nullptr;
  size_t typeSlot_ = 0;  // place in the engine's list of its type
  bool enabled_ = true;
  bool destroying_ = false;
};

}  // namespace farm
