/*
 * Follows each pointer by id from press to release and turns its path over the laid-out UI into
 * clicks, press begins and ends, and slider values. down() finds the control and stores a Held
 * entry, move() updates that entry, and up() removes it and acts on it. cancelAll() and
 * dropVanished() clear entries without clicking.
 */
#include "frontend/pointer_input.h"

#include <algorithm>

#include "app/recorder.h"
#include "platform/ui/ui.h"

namespace farm {

float sliderValueAt(float minValue, float maxValue, const Rect2& r, float x) {
  // A rect without width gives minValue instead of dividing by zero. For a range of 0 to 10 and a
  // rect at x 100, 200 wide, a pointer at 150 gives 2.5.
  float t = r.w > 0 ? std::clamp((x - r.x) / r.w, 0.0f, 1.0f) : 0.0f;
  return minValue + (maxValue - minValue) * t;
}

void PointerRouter::slideTo(Held& h, float x) {
  Slider* s = h.slider.get();
  if (!s || !s->interactable || !s->isActiveAndEnabled()) return;
  float v = sliderValueAt(s->minValue, s->maxValue, h.sliderRect, x);
  // Holding still or dragging on past an end is neither recorded nor set again.
  if (v == s->value) return;
  if (recorder_) recorder_->slide(*s, v);
  s->setValue(v);
}

void PointerRouter::endPress(PressArea& p) {
  if (!p.pressed()) return;
  if (recorder_) recorder_->pressEnd(p);
  p.pressEnd();
}

bool PointerRouter::down(long long id, float x, float y, const UiLayout& ui, bool adShowing) {
  if (held_.count(id)) up(id, x, y, ui, adShowing);  // a lost release
  UiLayout::Hit hit = ui.hitTest(x, y);
  if (hit.node < 0) return false;
  if (adShowing || hit.control < 0) return true;  // swallowed
  const UiNode& n = ui.nodes()[static_cast<size_t>(hit.control)];
  Held h;
  if (n.button) {
    h.button = Ref<Button>(n.button);
  } else if (n.press) {
    // A disabled press area still takes the press, but nothing is held for it.
    if (!n.press->interactable || !n.press->isActiveAndEnabled()) return true;
    h.press = Ref<PressArea>(n.press);
    if (recorder_) recorder_->pressBegin(*n.press);
    n.press->pressBegin();
  } else if (n.slider) {
    h.slider = Ref<Slider>(n.slider);
    // Later moves are measured against the rect as it was at the press, even if the layout changes
    // meanwhile.
    h.sliderRect = n.rect;
    slideTo(h, x);
  }
  held_[id] = h;
  return true;
}

void PointerRouter::move(long long id, float x, float y, const UiLayout& ui) {
  auto it = held_.find(id);
  if (it == held_.end()) return;
  Held& h = it->second;
  UiLayout::Hit hit = ui.hitTest(x, y);
  const UiNode* ctl = hit.control >= 0 ? &ui.nodes()[static_cast<size_t>(hit.control)] : nullptr;
  if (Button* b = h.button.get()) {
    h.over = ctl && ctl->button == b;
  } else if (h.slider) {
    slideTo(h, x);
  }
}

void PointerRouter::up(long long id, float x, float y, const UiLayout& ui, bool adShowing) {
  auto it = held_.find(id);
  if (it == held_.end()) return;
  Held h = it->second;
  // Erased before the click runs, so code called from it finds this pointer released; h is a copy
  // and stays usable.
  held_.erase(it);
  if (Button* b = h.button.get()) {
    UiLayout::Hit hit = ui.hitTest(x, y);
    bool over = hit.control >= 0 && ui.nodes()[static_cast<size_t>(hit.control)].button == b;
    if (over && !adShowing && b->canBeClicked()) {
      if (recorder_) recorder_->click(*b, nullptr);
      b->click();
    }
  } else if (PressArea* p = h.press.get()) {
    endPress(*p);
  }
}

void PointerRouter::cancelAll() {
  for (auto& [id, h] : held_)
    if (PressArea* p = h.press.get()) endPress(*p);
  held_.clear();
}

void PointerRouter::dropVanished() {
  for (auto it = held_.begin(); it != held_.end();) {
    Held& h = it->second;
    Component* c = h.button ? static_cast<Component*>(h.button.get())
                   : h.press ? static_cast<Component*>(h.press.get())
                             : static_cast<Component*>(h.slider.get());
    // An entry whose control is gone leaves c null and is dropped too.
    if (c && c->isActiveAndEnabled()) {
      ++it;
      continue;
    }
    if (PressArea* p = h.press.get()) endPress(*p);
    it = held_.erase(it);
  }
}

bool PointerRouter::looksPressed(const Object* buttonObject) const {
  for (const auto& [id, h] : held_)
    if (Button* b = h.button.get(); b && h.over && &b->object() == buttonObject) return true;
  return false;
}

}  // namespace farm
