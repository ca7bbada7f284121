// On the plough's trigger volume: each field patch it passes over for the
// first time shows worked soil and adds 1 % to the plough bar.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

class FieldPloughingScript : public Behaviour {
 public:
  void onTriggerEnter(Object& other) override;
  static void bind();
};

}  // namespace farm
