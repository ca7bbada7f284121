// Mouse and finger presses on the UI: a press lands on the topmost control
// under it. A button clicks when the press is released over it (and only if
// it can be clicked and no full-screen ad is up); a press area reports
// press-begin on the way down and press-end to that same area on release,
// wherever the pointer is then (a thumb drifting off the cart's button must
// not stop the cart); a slider follows the pointer while held.
#pragma once
#include <map>

#include "frontend/ui_layout.h"
#include "platform/core/ref.h"

namespace farm {

class Button;
class PressArea;
class Slider;
class Recorder;

class PointerRouter {
 public:
  // Pointer ids: kMouse for the mouse, finger ids otherwise. Coordinates are
  // canvas units. down() returns true when the UI took the press (a control
  // or a graphic that swallows it), so the driving controls must not.
  static constexpr long long kMouse = -1;
  bool down(long long id, float x, float y, const UiLayout& ui, bool adShowing);
  void move(long long id, float x, float y, const UiLayout& ui);
  void up(long long id, float x, float y, const UiLayout& ui, bool adShowing);
  // Ends every press (window lost focus, scene changed under the pointer).
  void cancelAll();
  // Ends presses whose control has gone or been hidden since they began.
  void dropVanished();
  // A button held down with the pointer still over it (the pressed look).
  bool looksPressed(const Object* buttonObject) const;
  bool anyHeld() const { return !held_.empty(); }
  // --record: every click, press-begin, press-end and slider move is
  // reported here just before it reaches the game (nullptr: none).
  void setRecorder(Recorder* r) { recorder_ = r; }

 private:
  struct Held {
    Ref<Button> button;
    Ref<PressArea> press;
    Ref<Slider> slider;
    Rect2 sliderRect;
    bool over = true;
  };
  void slideTo(Held& h, float x);
  void endPress(PressArea& p);
  std::map<long long, Held> held_;
  Recorder* recorder_ = nullptr;
};

// The value a slider takes for a pointer at canvas x over its rect.
float sliderValueAt(float minValue, float maxValue, const Rect2& r, float x);

}  // namespace farm
