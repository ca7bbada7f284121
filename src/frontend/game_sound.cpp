#include "frontend/game_sound.h"

#include <algorithm>
#include <cmath>

#include "frontend/asset_names.h"
#include "frontend/scene_scan.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/core/registry.h"
#include "platform/media/media.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

// Sounds the game asked for since the last frame, filled by the trace
// listener; shared so that a listener outliving its reader stays harmless.
struct GameSound::Queue {
  struct Shot {
    std::string clip;
    float volume;
  };
  std::mutex m;
  std::vector<Shot> shots;
  bool sceneLoaded = false;  // its sprite and clip names are not checked yet
  bool listening = true;
};

GameSound::GameSound(AudioMixer& mixer, AssetNameCheck& names)
    : mixer_(mixer), names_(names), queue_(std::make_shared<Queue>()) {}

GameSound::~GameSound() {
  std::lock_guard<std::mutex> lock(queue_->m);
  queue_->listening = false;
}

void GameSound::listen(Engine& e) {
  std::weak_ptr<Queue> q = queue_;
  e.trace().addListener([q](const TraceEvent& ev) {
    if (ev.kind != "audio" && ev.kind != "scene") return;
    auto queue = q.lock();
    if (!queue) return;
    if (ev.kind == "scene") {
      std::lock_guard<std::mutex> lock(queue->m);
      queue->sceneLoaded = true;
      return;
    }
    Queue::Shot shot{"", 1.0f};
    for (const auto& f : ev.fields) {
      if (f.key == "clip") {
        if (auto* s = std::get_if<std::string>(&f.value)) shot.clip = *s;
      } else if (f.key == "volume") {
        if (auto* d = std::get_if<double>(&f.value)) shot.volume = static_cast<float>(*d);
        else if (auto* n = std::get_if<long long>(&f.value)) shot.volume = static_cast<float>(*n);
      }
    }
    std::lock_guard<std::mutex> lock(queue->m);
    if (queue->listening && queue->shots.size() < 64) queue->shots.push_back(shot);
  });
}

namespace {
Point3 point(Vec3 v) { return {v.x, v.y, v.z}; }

// The ear: the camera the picture is seen through.
const Object* earOf(const SceneScan& scan) {
  if (Camera* cam = activeCameraOf(scan.cameras)) return &cam->object();
  if (scan.followCamera) return &scan.followCamera->object();
  return nullptr;
}
}  // namespace

void GameSound::update(Engine& e, const SceneScan& scan, float dt) {
  bool loaded = false;
  {
    std::lock_guard<std::mutex> lock(queue_->m);
    std::swap(loaded, queue_->sceneLoaded);
  }
  if (loaded) {
    names_.checkScene(e);  // once per load, the hidden panels too
    heard_.clear();        // the sources of the last scene are gone
    gameplay_ = findComponentOfType(e, "GameManager");
    led_ = nullptr;
  }

  // Loops: a muted or silenced source stays named at volume 0, so a toggle
  // ramps it down and up again instead of starting it afresh.
  std::vector<AudioMixer::Loop> loops;
  std::vector<std::string> loopClips;
  for (AudioSource* a : scan.audioSources) {
    if (!a->loop || !a->isPlaying()) continue;
    loopClips.push_back(a->clip);
    loops.push_back({a, names_.sound(a->clip, e.log()), a->mute ? 0.0f : std::max(0.0f, a->volume)});
  }
  mixer_.setLoops(loops);

  // Which shown sources played since the last frame, to place their shots.
  struct Played {
    const AudioSource* source;
    uint64_t count;
  };
  std::vector<Played> played;
  for (AudioSource* a : scan.audioSources) {
    uint64_t& seen = heard_[a];
    if (a->playsHeard() > seen) played.push_back({a, a->playsHeard() - seen});
    seen = a->playsHeard();
  }
  const Object* ear = earOf(scan);

  std::vector<Queue::Shot> shots;
  {
    std::lock_guard<std::mutex> lock(queue_->m);
    shots.swap(queue_->shots);
  }
  for (const auto& s : shots) {
    // A looping source that started this frame is already sounding as a loop.
    if (std::find(loopClips.begin(), loopClips.end(), s.clip) != loopClips.end()) continue;
    const ClipSound sound = names_.sound(s.clip, e.log());
    StereoGain where;
    // Calls come from the animal that makes them (one the camera cannot
    // place is far off); the interface and the tractor sound at the ear.
    if (ear && isCall(sound)) {
      where = farAway();
      for (Played& p : played) {
        if (p.count == 0 || p.source->lastClipHeard() != s.clip) continue;
        where = placeInWorld(point(ear->position()), point(ear->right()), point(p.source->object().position()));
        --p.count;
        break;
      }
    }
    mixer_.playOnce(sound, s.volume, where);
  }

  EngineInput in;
  if (CarController* car = scan.drivingUI ? scan.drivingUI->activeCar() : nullptr) {
    in.running = car->engineRunning;
    in.throttle = car->input.throttle;
    in.brake = car->input.brake;
    in.speed = car->speed();
    in.accel = dt > 0 ? (std::fabs(in.speed) - std::fabs(lastSpeed_)) / dt : 0;
    lastSpeed_ = in.speed;
  } else {
    lastSpeed_ = 0;
  }
  mixer_.setEngine(in);
  // Without a tractor the player may lead the cart or the ox plough.
  float cartSpeed = 0;
  Object* led = in.running ? nullptr : objectField(gameplay_, "currentPlayerOperatedVehicle");
  if (led && led->activeInHierarchy() && !led->get<CarController>()) {
    const Vec3 at = led->position();
    if (led == led_ && dt > 0) {
      const float dx = at.x - ledAt_.x, dz = at.z - ledAt_.z;
      cartSpeed = std::sqrt(dx * dx + dz * dz) / dt;
    }
    ledAt_ = at;
  }
  led_ = led;
  mixer_.setCart(cartSpeed);
  mixer_.setDucked(e.ads && e.ads->fullScreenShowing());
}

Component* findComponentOfType(Engine& e, const std::string& type) {
  Component* found = nullptr;
  e.forEachObject([&](Object& o) {
    for (const auto& c : o.components())
      if (!found && c->type() && c->type()->name == type) found = c.get();
  });
  return found;
}

Object* objectField(const Component* c, const std::string& field) {
  const TypeInfo* t = c ? c->type() : nullptr;
  const FieldInfo* f = t ? t->findField(field) : nullptr;
  return f && f->refObject ? f->refObject(*c, 0) : nullptr;
}

}  // namespace farm
