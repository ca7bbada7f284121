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
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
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

  // Field work (patches, seed spots, grass) is most of a level's spots and
  // never moves: it is tallied by field and filed by ground cell as its spots
  // open and close, so a frame's cost does not grow with the field.
  struct Tally {
    Vec3 sum{};
    int count = 0;
    ObjectiveKind kind = ObjectiveKind::Field;
  };
  bool fieldWork(size_t i) const { return spots_[i].work != ObjectiveSpot::Work::None && spots_[i].group >= 0; }
  void recheck(size_t i);  // one spot's open flag, and the tallies it feeds
  void recheckAll();
  // The nearest open field work spot to `from` (npos for none), its distance in `best`.
  size_t nearestFieldSpot(Vec3 from, float& best) const;

  static constexpr uint64_t kNever = ~uint64_t{0};
  static constexpr float kCell = 8;      // metres of a filing cell's side
  std::vector<ObjectiveSpot> spots_;
  const Object* gatheredFor_ = nullptr;  // the level root the spots come from
  std::vector<char> open_;               // per spot, as of openFor_
  uint64_t openFor_ = kNever;            // the engine's state version open_ was taken at
  std::vector<size_t> others_;           // the spots that are not field work (a few; bales move)
  std::unordered_multimap<const Object*, size_t> spotOf_;  // a spot's object (and a seed spot's seedlings)
  std::unordered_set<const Object*> holders_;  // above the spots: a change there may open or close any
  std::vector<Vec3> at_;                       // field work spots' positions, taken at gather
  std::map<int, Tally> fieldTally_;            // open field work by field (group)
  std::unordered_map<int64_t, std::vector<size_t>> cells_;  // field work spots by ground cell
  std::unordered_map<int64_t, int> cellOpen_;                // open ones per cell
  int openFieldSpots_ = 0;
  int cellLo_[2] = {0, 0}, cellHi_[2] = {-1, -1};  // the cells' extent (x, z)
  static constexpr double kInterval = 0.1;  // seconds between updates while nothing changes
  double updatedAt_ = -1;                // real time of the last update
  std::vector<Beacon> beacons_;
  std::vector<Object*> dots_, pointer_;
  std::string shownLabel_;
};

}  // namespace farm
