/*
 * Binds the plough and cart controllers when registerGameTypes() reaches this subsystem.
 */
#include "game/register.h"
#include "game/vehicles/custom_animal_controller_script.h"
#include "game/vehicles/custom_cart_controller_script.h"

namespace farm {

void registerVehiclesTypes() {
  CustomAnimalControllerScript::bind();
  CustomCartControllerScript::bind();
}

}  // namespace farm
