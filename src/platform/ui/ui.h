// UI controls: layout on the 1280x720 landscape canvas, buttons, text labels,
// images with a fill amount, sliders and press areas. The windowed frontend
// draws them; the scenario runner presses them.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/core/behaviour.h"

namespace farm {

// Where a UI object sits on the 1280x720 canvas: the anchor is a point of the
// parent rectangle (0..1 each axis, y down), offset and size are canvas pixels,
// the pivot is the point of the object placed at anchor+offset.
class UiRect : public Component {
 public:
  Vec3 anchor{0.5f, 0.5f, 0};  // x, y of the parent rect (0 left/top .. 1 right/bottom)
  Vec3 pivot{0.5f, 0.5f, 0};
  Vec3 offset{0, 0, 0};        // pixels
  Vec3 size{100, 40, 0};       // pixels (width, height)
  Vec3 color{1, 1, 1};         // background colour; alpha in `opacity`
  float opacity = 0.0f;        // 0 draws no background (a plain container)
  static void bind();
};

// A click on the control runs the scene's bound operations, then the listeners
// added in code, each inside the engine guard.
class Button : public Component {
 public:
  bool interactable = true;
  std::string label;  // drawn on the button when it has no Text child
  // Scene bindings (parallel arrays, filled by the loader from "onClick").
  std::vector<Ref<Object>> onClickTargets;
  std::vector<std::string> onClickCalls;
  std::vector<std::string> onClickArgs;

  void addListener(std::function<void()> f) { listeners_.push_back(std::move(f)); }
  void removeAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }
  // Runs the bindings and listeners (whatever the shown and interactable state:
  // callers that model a player's tap check those first, see canBeClicked).
  void click();
  bool canBeClicked() const { return interactable && isActiveAndEnabled(); }
  static void bind();

 private:
  std::vector<std::function<void()>> listeners_;
};

// Adds a listener that runs `op` on `owner` while the owner lives; a press
// after it is gone does nothing.
template <class C>
void addListenerFor(Button& button, C& owner, void (C::*op)()) {
  Ref<C> self(&owner);
  button.addListener([self, op] {
    if (C* live = self.get()) (live->*op)();
  });
}

// Runs the operation `call` of the first component on target whose class has
// it, with arg converted to the operation's argument type.
bool runBinding(Engine& e, Object* target, const std::string& call, const std::string& arg,
                const char* who);

class Text : public Component {
 public:
  std::string text;
  float fontSize = 28;  // canvas pixels
  Vec3 color{1, 1, 1};
  int align = 1;        // 0 left, 1 centre, 2 right
  static void bind();
};

class Image : public Component {
 public:
  Vec3 color{1, 1, 1};
  float opacity = 1;
  std::string sprite;  // a named picture ("lock", "coin", "star"...) or "" for a plain rect
  bool filled = false; // drawn as a horizontal fill bar
  float fillAmount() const { return fill_ < 0 ? 0 : (fill_ > 1 ? 1 : fill_); }
  void setFillAmount(float f) { fill_ = f < 0 ? 0 : (f > 1 ? 1 : f); }
  static void bind();

 private:
  float fill_ = 1;
};

class Slider : public Component {
 public:
  float value = 0, minValue = 0, maxValue = 1;
  bool interactable = true;
  void setValue(float v);
  void addListener(std::function<void(float)> f) { listeners_.push_back(std::move(f)); }
  static void bind();

 private:
  std::vector<std::function<void(float)>> listeners_;
};

// A control that reports press-begin and press-end to the behaviours of its
// object (their onPressBegin / onPressEnd hooks).
class PressArea : public Component {
 public:
  bool interactable = true;
  void pressBegin();
  void pressEnd();
  bool pressed() const { return pressed_; }
  static void bind();

 private:
  bool pressed_ = false;
};

// A screen-space root of UI objects; higher sortOrder draws on top.
class Canvas : public Component {
 public:
  int sortOrder = 0;
  static void bind();
};

}  // namespace farm
