/*
 * Compares the displayed balance with the last one read and shows any gain until a real-time
 * deadline passes.
 */
#include "game/presentation/amount_toast.h"

#include "game/presentation/shown_number.h"
#include "platform/core/engine.h"

namespace farm {

void AmountToast::onFrame() {
  const double now = engine().realTime();
  if (hideAt_ >= 0 && now >= hideAt_) {
    if (toast) toast->object().setActive(false);
    hideAt_ = -1;
  }
  long long value = 0;
  // Unreadable text leaves last_ alone, so the next readable number is compared with the last good
  // one.
  if (!source || !readShownNumber(source->text, value)) return;
  if (seen_ && value > last_ && toast) {
    toast->text = plusAmount(value - last_);
    toast->text += unit;
    toast->object().setActive(true);
    hideAt_ = now + seconds;
  }
  seen_ = true;
  // Falls are stored too: after 900 drops to 400, a rise to 1150 shows 750.
  last_ = value;
}

void AmountToast::bind() {
  Bind<AmountToast>("AmountToast")
      .field("source", &AmountToast::source)
      .field("toast", &AmountToast::toast)
      .field("unit", &AmountToast::unit)
      .field("seconds", &AmountToast::seconds);
}

}  // namespace farm
