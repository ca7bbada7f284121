// The vehicle kit: an arcade car controller that drives through the rigid
// body, a follow camera that keeps out of scenery, the knock of a crash into
// it, the on-screen driving UI with its control schemes, and an autopilot that
// steers a car to a point through the same inputs.
#pragma once
#include <array>
#include <optional>

#include "platform/core/behaviour.h"
#include "platform/physics/physics.h"

namespace farm {

class RigidBody;
class BoxCollider;

enum class ControlScheme { TouchButtons, SteeringWheel, Tilt };
const std::vector<std::string>& farmEnumNames(ControlScheme);
// The scheme a stored control mode (0 touch, 1 wheel, 2 tilt) stands for;
// none for any other number.
std::optional<ControlScheme> controlSchemeFromStored(int stored);

// Kit-wide settings (like the kit's settings asset): kept for the whole run.
struct VehicleKit {
  static ControlScheme scheme;      // default TouchButtons
  // What the rules call the gyro sensitivity: it scales the accelerometer's
  // sideways tilt into steer (the kit reads no gyroscope). Default 1.
  static float tiltSensitivity;
  static void reset();              // back to the defaults (tests)
};

// What the player (or a scenario) asks of a vehicle; -1..1 each.
struct DrivingInput {
  float throttle = 0;  // forward positive, reverse negative
  float steer = 0;     // right positive
  float brake = 0;     // 0..1
};

class CarController : public Behaviour {
 public:
  float engineTorque = 100;  // drive strength; top speed grows with it
  float maxSpeed = 12;       // world units per second at full torque 100
  float steerRate = 70;      // degrees per second at full steer and speed
  bool engineRunning = true;
  DrivingInput input;        // held until changed
  void killEngine();
  void startEngine();
  float speed() const;       // signed speed along the car's forward axis
  void onFrame() override;
  static void bind();

 private:
  bool warnedNoBody_ = false;  // the missing-body error is logged once
};

// How far, in metres, the shown parts of a vehicle (a tool, a trailer) reach
// behind its body's box collider along its heading; 0 for the bare vehicle.
// Measured in the vehicle's own frame: where the vehicle stands or faces
// does not change it.
float towedLength(const Object& vehicle);

// towedLength() kept from one frame to the next: worked out again only when
// the vehicle, its body's box, its scale or a shown part (shown or hidden,
// moved, re-parented, made or destroyed, its mesh changed, or turned when a
// part below it sits off its origin) differs from what was read last time. A
// part's world transform moves with the vehicle every frame; what the length
// reads of it does not, and a spinning wheel or roller moves nothing it measures.
class TowedLengthCache {
 public:
  float of(const Object& vehicle);
  // Times the length was worked out (tests).
  int measured() const { return measured_; }

 private:
  struct Part {
    const Object* object;
    uint64_t place, turn;  // Object::placeStamp() and turnStamp()
    bool turnMatters;      // a part below it sits off its origin, so turning it moves that part
    size_t children;       // its child count: a new child may be a new part
    MeshDesc::Shape shape;
    Vec3 size;
    bool same(const Object& o) const;
  };
  bool unchanged(const Object& vehicle, const BoxCollider* body);
  bool keepParts(const Object& o);
  Ref<Object> vehicle_;
  Ref<BoxCollider> body_;
  Vec3 bodyCenter_{}, bodySize_{}, scale_{};
  std::vector<Part> parts_;  // the shown parts in walk order
  size_t vehicleChildren_ = 0;
  // The engine's state version when the parts were last found the same:
  // until it moves on, nothing was shown, hidden, re-parented or destroyed,
  // so the same parts are there to look at.
  uint64_t partsAt_ = 0;
  float length_ = 0;
  int measured_ = 0;
};

// The solid scenery round a moving segment (a camera's line to its vehicle),
// found through the physics grid and kept while the segment stays inside the
// searched box, no static is filed anew and nothing anywhere is shown, hidden
// or destroyed.
class SceneryNear {
 public:
  // Where along the segment from `from` to `to` (0 to 1) it first comes
  // within `clearance` of the scenery: the shapes of the solid static
  // colliders near it and the shown meshes of their objects and the objects
  // below (a tree's collider is its trunk, its crown is shown below it). 1
  // when the way is clear; a shape that `from` already stands in is passed over.
  float clearAlong(Engine& e, Vec3 from, Vec3 to, float clearance);
  // Where a camera that wants to stand at `at` behind `target` may: there,
  // or as near as the scenery between lets it come along its line from the
  // target (from just over the target's roof, so it never ends inside the
  // vehicle either).
  Vec3 cameraPlace(Engine& e, const Object& target, Vec3 at);
  // Times the grid was searched (tests).
  int searches() const { return searches_; }

 private:
  struct Solid {
    Collider* collider;
    Vec3 centre;    // of its collider's bounds
    float reach;    // metres from there that it and its shown parts can reach, however they turn
  };
  static Solid solidOf(Collider& c);
  Engine* engine_ = nullptr;
  uint64_t version_ = 0, filed_ = 0;
  Aabb box_{};
  bool valid_ = false;
  std::vector<Collider*> found_;
  std::vector<Solid> solids_;
  int searches_ = 0;
};

// Follows a target from behind: `distance` back and `height` up, looking down
// at `pitch` degrees. Distances are multiples of the kit's base length (10);
// a tool or trailer behind the target adds its length back and a share of it up.
// Scenery between the target and the camera pulls the camera in along that
// line, so it never ends inside a hedge, a trunk or a crown; it eases out again.
class FollowCamera : public Behaviour {
 public:
  Ref<Object> target;        // empty: the active player car
  float distance = 1.0f;     // third-person distance factor
  float height = 0.5f;       // height factor
  float pitch = 15.0f;       // degrees
  float smoothing = 6.0f;    // per second; 0 snaps
  void onLateFrame() override;
  // A short, fading shake of the picture, `metres` at its strongest: a
  // vehicle's knock against scenery. Only the picture moves.
  void shake(float metres);
  // The object followed in the last frame (none before the first).
  const Object* following() const { return lastTarget_.get(); }
  static void bind();

 private:
  Vec3 shakeOffset(float dt);
  Ref<Object> lastTarget_;   // a new target is taken without easing
  float shakeAmount_ = 0;    // metres, fading
  float shakeTime_ = 0;      // seconds since the shake began
  Vec3 shown_{};             // the shake added to the camera's place last frame
  TowedLengthCache towed_;
  SceneryNear scenery_;
};

// On a camera fixed below a vehicle (the animal-drawn vehicles' own): keeps
// it where the level placed it relative to the vehicle, but out of the scenery
// between, as the follow camera keeps itself.
class SceneryClearance : public Behaviour {
 public:
  void onLateFrame() override;
  static void bind();

 private:
  Vec3 place_{};  // the camera's own local position, read before its first frame
  bool placed_ = false;
  SceneryNear scenery_;
};

// A vehicle's knock against solid scenery (a trunk, a hedge, a wall: untagged
// solids without a body), told to the player: `clip` once on the vehicle's
// own audio source and a small shake of the follow camera behind it. The
// level's tagged solids (a field's fences) have the rules' own sound.
// Presentation only: nothing of the game's state changes.
class CrashFeedback : public Behaviour {
 public:
  std::string clip = "scenery_thud";  // the sound of the knock
  float minSpeed = 1.5f;   // metres per second below which a touch is no knock
  float shake = 0.12f;     // metres the camera shakes at full speed (12 m/s)
  void onLateFrame() override;
  void onCollisionBegin(Object& other) override;
  static void bind();

 private:
  Vec3 last_{};            // the vehicle's place at the end of the last frame
  bool placed_ = false;
  float speed_ = 0;        // metres per second over the last frame
  double lastKnock_ = -1;  // real seconds; a fence's runs one after another make one knock
};

// The on-screen driving UI: turns the player's touches, wheel drags, tilt
// and keys into the DrivingInput of the active car.
class DrivingUI : public Behaviour {
 public:
  Ref<CarController> target;  // empty: the first shown car with a running engine
  // Inputs from the frontend; the scheme decides which of them steer.
  float touchThrottle = 0, touchSteer = 0, wheelSteer = 0, tilt = 0;
  float keyThrottle = 0, keySteer = 0;
  bool scenarioDriving = false;  // a scenario holds the input itself
  CarController* activeCar();
  void onFrame() override;
  void onDisable() override;  // hiding the controls releases the car's input
  static void bind();

 private:
  Ref<CarController> lastCar_;
};

// The driving UI's six inputs in the one order that the `controls` command,
// a recording and the field table use.
struct DrivingInputSlot {
  const char* name;   // the field's name in scene files and `setfield`
  const char* label;  // how a scenario's messages name it ("touch throttle")
  float DrivingUI::*member;
};
inline constexpr std::array<DrivingInputSlot, 6> kDrivingInputs{{
    {"touchThrottle", "touch throttle", &DrivingUI::touchThrottle},
    {"touchSteer", "touch steer", &DrivingUI::touchSteer},
    {"wheelSteer", "wheel", &DrivingUI::wheelSteer},
    {"tilt", "tilt", &DrivingUI::tilt},
    {"keyThrottle", "key throttle", &DrivingUI::keyThrottle},
    {"keySteer", "key steer", &DrivingUI::keySteer},
}};

// The line under the driving controls that tells how to drive: the text of
// the chosen control scheme, followed by `keysText` where the player has
// keys (the desktop window). Sets the Text on its own object every frame, so
// a scheme changed in the settings shows at once.
class DrivingHint : public Behaviour {
 public:
  std::string touchText, wheelText, tiltText;  // one per scheme; set in the scene
  std::string keysText;                        // added after " · " when there are keys
  // The text for a scheme, with or without keys.
  std::string textFor(ControlScheme scheme, bool keys) const;
  void onFrame() override;
  static void bind();
};

// Computes the inputs that take a vehicle to a point.
struct Autopilot {
  Vec3 goal{};
  float reach = 2.0f;  // world units
  // Inputs for this frame; `arrived` is set within reach.
  DrivingInput steer(const Object& vehicle, bool& arrived) const;
  // Backing out of a spot the car cannot turn into; kept between frames so
  // it does not flip at the edge.
  mutable bool reversing = false;
};

}  // namespace farm
