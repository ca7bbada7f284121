// Numbers as the UI shows them: the presentation behaviours read what the
// rules wrote into a label and count shown amounts up.
#pragma once
#include <string>

namespace farm {

// "1950" -> 1950; false for a label that is not a whole number in plain digits.
bool readShownNumber(const std::string& text, long long& value);

// "+750": an amount paid, as the toasts and the completion panels show it.
std::string plusAmount(long long amount);

// One frame of a count-up: moves `shown` towards `target` so that a count
// from 0 takes `seconds`; reaches it exactly.
double countTowards(double shown, double target, double seconds, double dt);

}  // namespace farm
