// Ref<T>: a non-owning handle to a scene object or component that reads as
// empty once its target is destroyed. Using an empty Ref throws EmptyRefError,
// which the engine guard catches and logs instead of crashing.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace farm {

struct LifeToken {
  bool alive = true;
};

// Base of everything a Ref can point at. The token outlives the target so a
// Ref can still ask whether its target is there.
class Tracked {
 public:
  Tracked() : life_(std::make_shared<LifeToken>()) {}
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  virtual ~Tracked() { life_->alive = false; }
  bool isAlive() const { return life_->alive; }
  const std::shared_ptr<LifeToken>& lifeToken() const { return life_; }

 protected:
  void markDead() { life_->alive = false; }

 private:
  std::shared_ptr<LifeToken> life_;
};

class EmptyRefError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void throwEmptyRef(const std::type_info& type);
std::string demangle(const char* mangled);

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), life_(p ? p->lifeToken() : nullptr) {}
  Ref(T& p) : Ref(&p) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : ptr_(o.get()), life_(ptr_ ? o.token() : nullptr) {}

  // The target, or nullptr when empty or destroyed.
  T* get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return checked(); }
  T& operator*() const { return *checked(); }
  T* checked() const {
    T* p = get();
    if (!p) throwEmptyRef(typeid(T));
    return p;
  }
  void reset() { ptr_ = nullptr; life_.reset(); }
  const std::shared_ptr<LifeToken>& token() const { return life_; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<LifeToken> life_;
};

}  // namespace farm
