/*
 * Shows or hides one effect group by switching particlesParent active or inactive; both methods
 * are bound by name, and repeating a call leaves the same state.
 */
#include "game/level/scripts/set_partciles_on_and_off.h"

namespace farm {

void SetPartcilesOnAndOff::PlayParticles() { particlesParent->setActive(true); }

void SetPartcilesOnAndOff::StopParticles() { particlesParent->setActive(false); }

void SetPartcilesOnAndOff::bind() {
  Bind<SetPartcilesOnAndOff>("SetPartcilesOnAndOff")
      .field("particlesParent", &SetPartcilesOnAndOff::particlesParent)
      .method("PlayParticles", &SetPartcilesOnAndOff::PlayParticles)
      .method("StopParticles", &SetPartcilesOnAndOff::StopParticles);
}

}  // namespace farm
