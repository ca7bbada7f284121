// Guidance to the running level's objectives: a tall beacon over every shown
// objective (one over each field still to work), and on the HUD a small
// heading-up map with a pointer to the nearest open objective and its distance.
// It reads the level and the player's vehicle and changes nothing the rules see.
//
// Hook order: onStart makes the beacon and map pools; every onLateFrame (after
// the frame's moves and delayed calls) gathers the level's objectives once a
// level set-up is running, then places the beacons, the map dots and the label.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/level/level_objectives.h"
#include "platform/core/behaviour.h"

namespace farm {

class Text;

class ObjectiveGuide : public Behaviour {
 public:
  // Designer values.
  Ref<Object> panel;          // the HUD map panel; shown only while the driving controls are
  Ref<Object> map;            // the square the dots are placed in, centred on the vehicle
  Ref<Text> label;            // names the nearest objective and its distance
  float mapRange = 100;       // metres from the map's centre to its edge
  int beaconCount = 24;       // beacons made at start; the nearest objectives get them
  float beaconHeight = 40;    // metres of the beacon column, from 3 m above its objective
  float beaconClearance = 20; // metres: nearer objectives show no beacon (they are in view)
  // What the guide points at now: none when nothing is open or there is no vehicle.
  Ref<Object> target;
  std::string targetKind;     // the label's name for it ("Sack", "Field", ...)
  float targetDistance = 0;   // metres on the ground from the vehicle

  void onStart() override;
  void onLateFrame() override;
  static void bind();

 private:
  struct Beacon {
    Object* column = nullptr;
    Object* cap = nullptr;
  };
  void gather();
  void placeBeacons(const std::vector<std::pair<Vec3, ObjectiveKind>>& marks);
  void placeMap(const std::vector<std::pair<Vec3, ObjectiveKind>>& marks, const Object& vehicle, Vec3 nearest);
  void hideMap();

  static constexpr uint64_t kNever = ~uint64_t{0};
  std::vector<ObjectiveSpot> spots_;
  const Object* gatheredFor_ = nullptr;  // the level root the spots come from
  std::vector<size_t> open_;             // spots still to go to, as of openFor_
  uint64_t openFor_ = kNever;            // the engine's state version open_ was taken at
  static constexpr double kInterval = 0.1;  // seconds between updates while nothing changes
  double updatedAt_ = -1;                // real time of the last update
  std::vector<Beacon> beacons_;
  std::vector<Object*> dots_, pointer_;
  std::string shownLabel_;
};

}  // namespace farm
