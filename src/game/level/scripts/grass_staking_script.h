// The stack of collected grass logs: each `EnableGrassLog` shows the next log
// of the finished stack and raises the stacker by one layer every four logs.
// Bound by the level to animation events or controls.
#pragma once
#include <vector>

#include "platform/core/behaviour.h"

namespace farm {

class GrassStakingScript : public Behaviour {
 public:
  Ref<Object> grassStacker;          // raised by one layer every four logs
  std::vector<Ref<Object>> grassLogs;  // the finished stack's logs, hidden at first
  int grassLogNumber = 0;            // place of the next log in its layer of four (0..3)
  int currentLogNumber = 0;          // next entry of grassLogs to show

  void EnableGrassLog();
  static void bind();
};

}  // namespace farm
