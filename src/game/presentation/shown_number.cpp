/*
 * Parses plain whole numbers from labels and formats and steps the amounts shown.
 */
#include "game/presentation/shown_number.h"

#include <algorithm>
#include <cmath>

namespace farm {

bool readShownNumber(const std::string& text, long long& value) {
  // At most 18 characters keeps the value below 10^18, so the sum cannot overflow; on false, value
  // is left untouched.
  if (text.empty() || text.size() > 18) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = text[0] == '-' ? -v : v;
  return true;
}

// Built in steps: GCC 12 at -O3 warns falsely (-Wrestrict) on "+" + a temporary.
std::string plusAmount(long long amount) {
  std::string s(1, '+');
  s += std::to_string(amount);
  return s;
}

double countTowards(double shown, double target, double seconds, double dt) {
  if (seconds <= 0 || dt <= 0) return dt <= 0 ? shown : target;
  // The floor of 1 keeps the step above zero for a target of 0, so a count down to it still ends.
  const double step = std::max(1.0, std::abs(target)) * dt / seconds;
  if (std::abs(target - shown) <= step) return target;
  return shown + (target > shown ? step : -step);
}

}  // namespace farm
