// The type registry: every class that scenes, delayed calls and scenarios can
// name has one TypeInfo with its factory, its fields and its method table.
// Each class lists them in one bind function (see Bind<C> below);
// src/game/register.cpp and the platform's register_platform.cpp call them.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace farm {

class Behaviour;
class Component;
class Object;

// An operation's argument: none, int, float, bool, string or a scene object.
using Value = std::variant<std::monostate, int, float, bool, std::string, Object*>;
enum class ValueKind { None, Int, Float, Bool, String, Object };
const char* valueKindName(ValueKind k);
std::string valueToString(const Value& v);

struct MethodInfo {
  std::string name;
  ValueKind arg = ValueKind::None;
  std::function<void(Component&, const Value&)> call;
};

enum class FieldKind { Int, Float, Bool, String, Enum, Vec3, ObjectRef, ComponentRef };

struct FieldInfo {
  std::string name;
  FieldKind kind = FieldKind::Int;
  bool isArray = false;
  std::vector<std::string> enumNames;  // for Enum
  std::string refTypeName;             // for ComponentRef, the component class asked for
  // Arrays: element count and resize. Scalars: size() is 1.
  std::function<size_t(const Component&)> size;
  std::function<void(Component&, size_t)> resize;
  // Scalars (Int, Float, Bool, String, Enum as its int): read and write one element.
  std::function<Value(const Component&, size_t)> get;
  std::function<bool(Component&, size_t, const Value&)> set;
  std::function<Vec3(const Component&, size_t)> getVec3;
  std::function<void(Component&, size_t, Vec3)> setVec3;
  // References: point element i at the object (or the component on it that the
  // field's type asks for). False when the object has no such component.
  std::function<bool(Component&, size_t, Object*)> setRef;
  std::function<Object*(const Component&, size_t)> refObject;        // target's object
  std::function<Component*(const Component&, size_t)> refComponent;  // for ComponentRef
  // A class-level value (one per class, kept across scenes, such as the
  // menu's shown tractor): read and written without a behaviour; get and set
  // above reach the same value and ignore the component. Scenes cannot set it.
  bool classLevel = false;
  std::function<Value()> readClass;
  std::function<bool(const Value&)> writeClass;
};

struct TypeInfo {
  std::string name;
  std::function<std::unique_ptr<Component>()> factory;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  bool hasFrame = false;
  bool hasLateFrame = false;
  bool isBehaviour = false;  // its instances get the engine's hooks
  // The class-wide current instance when the class keeps one (Bind::instance);
  // empty otherwise. Scenarios' @Class references read it first.
  std::function<Component*()> current;
  const FieldInfo* findField(const std::string& n) const;
  const MethodInfo* findMethod(const std::string& n) const;
};

class Registry {
 public:
  static Registry& global();
  TypeInfo& add(std::type_index t, TypeInfo info);
  const TypeInfo* find(const std::string& name) const;
  const TypeInfo* find(std::type_index t) const;
  // Looked up once per class and registry (a record, once made, stays where
  // it is): the map compares type names, and some callers ask every frame.
  template <class T>
  const TypeInfo* of() const {
    static const Registry* from = nullptr;
    static const TypeInfo* found = nullptr;
    if (from == this && found) return found;
    from = this;
    found = find(std::type_index(typeid(T)));
    return found;
  }
  std::vector<const TypeInfo*> all() const;

  // Run-wide values (class-level fields, class-wide instances, the vehicle
  // kit's settings) live as long as the process, which may play more than one
  // run (tests, a page that starts again). Each is recorded with the value it
  // holds when first bound, before any run has changed it; resetRunValues puts
  // them all back, and every run starts with it.
  template <class T>
  void keepInitial(T* value) {
    runValues_.try_emplace(static_cast<const void*>(value), [value, initial = *value] { *value = initial; });
  }
  void resetRunValues() const;

  // The object tags the game knows; a scene may carry no other.
  void addTag(const std::string& tag) { tags_.insert(tag); }
  bool isTag(const std::string& tag) const { return tags_.count(tag) != 0; }
  std::string tagList() const;  // "A, B, ..." in name order

 private:
  std::map<std::string, TypeInfo*> byName_;
  std::map<std::type_index, std::unique_ptr<TypeInfo>> byType_;
  std::map<const void*, std::function<void()>> runValues_;
  std::set<std::string> tags_;
};

// Enums that scenes and scenarios name: define in the enum's namespace
//   const std::vector<std::string>& farmEnumNames(MyEnum);
// listing the names by ordinal.

namespace detail {
template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using target = T; };
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type { using elem = T; };

template <class E>
struct ElemOps;  // per element type: kind, get/set

bool valueToInt(const Value& v, int& out);
bool valueToFloat(const Value& v, float& out);
bool valueToBool(const Value& v, bool& out);
bool valueToString(const Value& v, std::string& out);
Object* refTargetObject(const Tracked* t);
template <class T> Object* objectOf(T* t);

template <class T>
constexpr ValueKind argKindOf() {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, int>) return ValueKind::Int;
  else if constexpr (std::is_same_v<D, float>) return ValueKind::Float;
  else if constexpr (std::is_same_v<D, bool>) return ValueKind::Bool;
  else if constexpr (std::is_same_v<D, std::string>) return ValueKind::String;
  else if constexpr (std::is_same_v<D, Object*> || std::is_same_v<D, Object>) return ValueKind::Object;
  else static_assert(!sizeof(T), "operations take no argument or one int, float, bool, string or object");
}

template <class T>
decltype(auto) argFrom(const Value& v) {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, int>) { int x = 0; valueToInt(v, x); return x; }
  else if constexpr (std::is_same_v<D, float>) { float x = 0; valueToFloat(v, x); return x; }
  else if constexpr (std::is_same_v<D, bool>) { bool x = false; valueToBool(v, x); return x; }
  else if constexpr (std::is_same_v<D, std::string>) { std::string x; valueToString(v, x); return x; }
  else if constexpr (std::is_same_v<D, Object*>) {
    return std::holds_alternative<Object*>(v) ? std::get<Object*>(v) : static_cast<Object*>(nullptr);
  } else if constexpr (std::is_same_v<D, Object>) {
    Object* o = std::holds_alternative<Object*>(v) ? std::get<Object*>(v) : nullptr;
    if (!o) throw EmptyRefError("operation needs an object argument");
    return static_cast<Object&>(*o);
  }
}
}  // namespace detail

// Lists a class's fields and operations:
//   Bind<GameManager>("GameManager")
//     .field("debugLevelNumber", &GameManager::debugLevelNumber)
//     .method("AddSackBag", &GameManager::AddSackBag);
// The TypeInfo is complete when the Bind goes out of scope.
template <class C>
class Bind {
 public:
  explicit Bind(std::string name) {
    info_.name = std::move(name);
    if constexpr (!std::is_abstract_v<C> && std::is_default_constructible_v<C>)
      info_.factory = [] { return std::unique_ptr<Component>(new C()); };
    info_.isBehaviour = std::is_base_of_v<Behaviour, C>;
    if constexpr (requires { &C::onFrame; })
      info_.hasFrame = !std::is_same_v<decltype(&C::onFrame), decltype(&C::Behaviour::onFrame)>;
    if constexpr (requires { &C::onLateFrame; })
      info_.hasLateFrame =
          !std::is_same_v<decltype(&C::onLateFrame), decltype(&C::Behaviour::onLateFrame)>;
  }
  ~Bind() { Registry::global().add(std::type_index(typeid(C)), std::move(info_)); }

  template <class F>
  Bind& field(const std::string& name, F C::*member);
  // A class-level scalar (int, float, bool, string or enum):
  //   .classField("currentVehicleNumber", &MainMenuManager::currentVehicleNumber)
  template <class F>
  Bind& classField(const std::string& name, F* value);

  template <class R>
  Bind& method(const std::string& name, R (C::*fn)()) {
    info_.methods.push_back({name, ValueKind::None,
                             [fn](Component& c, const Value&) { (static_cast<C&>(c).*fn)(); }});
    return *this;
  }
  template <class R, class A>
  Bind& method(const std::string& name, R (C::*fn)(A)) {
    info_.methods.push_back({name, detail::argKindOf<A>(), [fn](Component& c, const Value& v) {
                               (static_cast<C&>(c).*fn)(detail::argFrom<A>(v));
                             }});
    return *this;
  }
  // Names the class-wide current instance: .instance(&GameManager::instance).
  template <class T>
  Bind& instance(Ref<T>* slot) {
    info_.current = [slot]() -> Component* { return slot->get(); };
    Registry::global().keepInitial(slot);
    return *this;
  }
  // Copies the fields and operations of an already bound base class.
  template <class B>
  Bind& inherit() {
    if (const TypeInfo* b = Registry::global().of<B>()) {
      info_.fields.insert(info_.fields.begin(), b->fields.begin(), b->fields.end());
      info_.methods.insert(info_.methods.end(), b->methods.begin(), b->methods.end());
    }
    return *this;
  }

 private:
  TypeInfo info_;
};

}  // namespace farm

#include "platform/core/registry_fields.h"
