// Field access for Bind<C>::field: one element type at a time, scalars and
// arrays alike. Included by registry.h; not for direct use.
#pragma once
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/object.h"

namespace farm {

// An enum qualifies when a farmEnumNames overload accepts it and returns something convertible to
// a const vector of strings. ElemOps::set reads that list by position, so entry k must name the
// enumerator whose value is k.
template <class E>
concept HasEnumNames = std::is_enum_v<E> && requires(E e) {
  { farmEnumNames(e) } -> std::convertible_to<const std::vector<std::string>&>;
};

namespace detail {

// Bind's closures apply these stateless operations to a scalar member or to one vector element, so
// both convert values the same way.
template <class E>
struct ElemOps {
  static void describe(FieldInfo& f) {
    if constexpr (std::is_same_v<E, int>) f.kind = FieldKind::Int;
    else if constexpr (std::is_same_v<E, float>) f.kind = FieldKind::Float;
    else if constexpr (std::is_same_v<E, bool>) f.kind = FieldKind::Bool;
    else if constexpr (std::is_same_v<E, std::string>) f.kind = FieldKind::String;
    else if constexpr (std::is_same_v<E, Vec3>) f.kind = FieldKind::Vec3;
    else if constexpr (HasEnumNames<E>) {
      f.kind = FieldKind::Enum;
      f.enumNames = farmEnumNames(E{});
    } else if constexpr (IsRef<E>::value) {
      using T = typename IsRef<E>::target;
      if constexpr (std::is_same_v<T, Object>) f.kind = FieldKind::ObjectRef;
      else {
        f.kind = FieldKind::ComponentRef;
        f.refTypeName = demangle(typeid(T).name());
      }
    } else {
      // The condition depends on E, so it fails only when this branch is instantiated, turning an
      // unsupported member type into a build error. An enum without farmEnumNames ends up here
      // too.
      static_assert(!sizeof(E), "unsupported field type");
    }
  }
  // Enums come out as their number, not their name. Vec3 and references give a default Value,
  // since they travel through getVec3, refObject and refComponent instead.
  static Value get(const E& e) {
    if constexpr (std::is_same_v<E, int> || std::is_same_v<E, float> || std::is_same_v<E, bool> ||
                  std::is_same_v<E, std::string>)
      return Value(e);
    else if constexpr (std::is_enum_v<E>) return Value(static_cast<int>(e));
    else return Value{};
  }
  static bool set(E& e, const Value& v) {
    if constexpr (std::is_same_v<E, int>) return valueToInt(v, e);
    else if constexpr (std::is_same_v<E, float>) return valueToFloat(v, e);
    else if constexpr (std::is_same_v<E, bool>) return valueToBool(v, e);
    else if constexpr (std::is_same_v<E, std::string>) return valueToString(v, e);
    else if constexpr (std::is_enum_v<E>) {
      int i = 0;
      if (std::holds_alternative<std::string>(v)) {
        const auto& names = farmEnumNames(E{});
        // The position of the matching name becomes the enum's value: with names A, B, C the
        // string "C" stores 2.
        for (size_t k = 0; k < names.size(); ++k)
          if (names[k] == std::get<std::string>(v)) { e = static_cast<E>(k); return true; }
        // An unknown name leaves e as it was and is not retried as a number, so "2" fails unless
        // it is a listed name.
        return false;
      }
      if (!valueToInt(v, i)) return false;
      e = static_cast<E>(i);
      return true;
    } else return false;
  }
  // A null object clears the reference and counts as success. A component reference takes the T
  // found on the object; if there is none, the call fails and the old reference stays.
  static bool setRef(E& e, Object* o) {
    if constexpr (IsRef<E>::value) {
      using T = typename IsRef<E>::target;
      if (!o) { e.reset(); return true; }
      if constexpr (std::is_same_v<T, Object>) { e = Ref<Object>(o); return true; }
      else {
        T* t = o->template get<T>();
        if (!t) return false;
        e = Ref<T>(t);
        return true;
      }
    } else { (void)e; (void)o; return false; }
  }
  // A component reference answers with the object that owns the component, so callers can treat
  // both reference kinds alike.
  static Object* refObject(const E& e) {
    if constexpr (IsRef<E>::value) {
      using T = typename IsRef<E>::target;
      if constexpr (std::is_same_v<T, Object>) return e.get();
      else return e.get() ? &e.get()->object() : nullptr;
    } else { (void)e; return nullptr; }
  }
  // Gives null for an Object reference even when it is set; refObject covers that case.
  static Component* refComponent(const E& e) {
    if constexpr (IsRef<E>::value) {
      using T = typename IsRef<E>::target;
      if constexpr (std::is_same_v<T, Object>) return nullptr;
      else return e.get();
    } else { (void)e; return nullptr; }
  }
};

}  // namespace detail

// The closures hold just the member pointer and receive the component on each call, so one
// FieldInfo serves every instance of C. Their downcast is unchecked: the component passed in must
// really be a C.
template <class C>
template <class F>
Bind<C>& Bind<C>::field(const std::string& name, F C::*member) {
  FieldInfo f;
  f.name = name;
  if constexpr (detail::IsVector<F>::value) {
    using E = typename detail::IsVector<F>::elem;
    using Ops = detail::ElemOps<E>;
    Ops::describe(f);
    f.isArray = true;
    f.size = [member](const Component& c) { return (static_cast<const C&>(c).*member).size(); };
    f.resize = [member](Component& c, size_t n) { (static_cast<C&>(c).*member).resize(n); };
    f.get = [member](const Component& c, size_t i) {
      auto& v = static_cast<const C&>(c).*member;
      return i < v.size() ? Ops::get(v[i]) : Value{};
    };
    f.set = [member](Component& c, size_t i, const Value& val) {
      auto& v = static_cast<C&>(c).*member;
      if (i >= v.size()) return false;
      // A vector<bool> packs its bits, and v[i] yields a proxy that cannot bind to bool&. The
      // value is therefore converted into a local and stored only on success.
      if constexpr (std::is_same_v<E, bool>) {
        bool b = false;
        if (!Ops::set(b, val)) return false;
        v[i] = b;
        return true;
      } else return Ops::set(v[i], val);
    };
    if constexpr (std::is_same_v<E, Vec3>) {
      f.getVec3 = [member](const Component& c, size_t i) {
        auto& v = static_cast<const C&>(c).*member;
        return i < v.size() ? v[i] : Vec3{};
      };
      f.setVec3 = [member](Component& c, size_t i, Vec3 x) {
        auto& v = static_cast<C&>(c).*member;
        if (i < v.size()) v[i] = x;
      };
    }
    // Set for reference elements only; for other types these three closures stay empty, so check
    // the field's kind before calling them.
    if constexpr (detail::IsRef<E>::value) {
      f.setRef = [member](Component& c, size_t i, Object* o) {
        auto& v = static_cast<C&>(c).*member;
        return i < v.size() && Ops::setRef(v[i], o);
      };
      f.refObject = [member](const Component& c, size_t i) {
        auto& v = static_cast<const C&>(c).*member;
        return i < v.size() ? Ops::refObject(v[i]) : nullptr;
      };
      f.refComponent = [member](const Component& c, size_t i) {
        auto& v = static_cast<const C&>(c).*member;
        return i < v.size() ? Ops::refComponent(v[i]) : nullptr;
      };
    }
  } else {
    using Ops = detail::ElemOps<F>;
    Ops::describe(f);
    // A scalar looks like an array of one, so callers can loop up to size for either. Its
    // accessors ignore the index, and resize stays unset.
    f.size = [](const Component&) { return size_t(1); };
    f.get = [member](const Component& c, size_t) { return Ops::get(static_cast<const C&>(c).*member); };
    f.set = [member](Component& c, size_t, const Value& v) {
      return Ops::set(static_cast<C&>(c).*member, v);
    };
    if constexpr (std::is_same_v<F, Vec3>) {
      f.getVec3 = [member](const Component& c, size_t) { return static_cast<const C&>(c).*member; };
      f.setVec3 = [member](Component& c, size_t, Vec3 x) { static_cast<C&>(c).*member = x; };
    }
    if constexpr (detail::IsRef<F>::value) {
      f.setRef = [member](Component& c, size_t, Object* o) {
        return Ops::setRef(static_cast<C&>(c).*member, o);
      };
      f.refObject = [member](const Component& c, size_t) {
        return Ops::refObject(static_cast<const C&>(c).*member);
      };
      f.refComponent = [member](const Component& c, size_t) {
        return Ops::refComponent(static_cast<const C&>(c).*member);
      };
    }
  }
  info_.fields.push_back(std::move(f));
  return *this;
}

// The closures keep the raw pointer, so the variable must outlive the registered field, as a
// static member does.
template <class C>
template <class F>
Bind<C>& Bind<C>::classField(const std::string& name, F* value) {
  static_assert(std::is_same_v<F, int> || std::is_same_v<F, float> || std::is_same_v<F, bool> ||
                    std::is_same_v<F, std::string> || HasEnumNames<F>,
                "class-level fields are scalars");
  using Ops = detail::ElemOps<F>;
  FieldInfo f;
  f.name = name;
  Ops::describe(f);
  f.classLevel = true;
  Registry::global().keepInitial(value);
  f.readClass = [value] { return Ops::get(*value); };
  f.writeClass = [value](const Value& v) { return Ops::set(*value, v); };
  f.size = [](const Component&) { return size_t(1); };
  // The component is ignored: these match the per-object signatures, but a set through one
  // component changes the value seen through all.
  f.get = [value](const Component&, size_t) { return Ops::get(*value); };
  f.set = [value](Component&, size_t, const Value& v) { return Ops::set(*value, v); };
  info_.fields.push_back(std::move(f));
  return *this;
}

}  // namespace farm
