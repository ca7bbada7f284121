// Animation players and state machines, audio sources, the active camera and
// the plain media components (sprites, particles, rain effect).
//
// Sections: clips and players | state machines | audio | cameras and effects
#include "platform/media/media.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace farm {

// --- clips and players ---

void AnimationClip::bind() {
  Bind<AnimationClip>("AnimationClip")
      .field("clipName", &AnimationClip::clipName)
      .field("length", &AnimationClip::length)
      .field("loop", &AnimationClip::loop)
      .field("times", &AnimationClip::times)
      .field("positions", &AnimationClip::positions)
      .field("rotations", &AnimationClip::rotations)
      .field("eventTimes", &AnimationClip::eventTimes)
      .field("eventTargets", &AnimationClip::eventTargets)
      .field("eventCalls", &AnimationClip::eventCalls)
      .field("eventArgs", &AnimationClip::eventArgs);
}

namespace {

Vec3 lerp(Vec3 a, Vec3 b, float u) { return a + (b - a) * u; }

// Where time t falls among the first n keys: clamped to the first and last,
// else between keys lo and lo + 1, u of the way. A clip's positions and
// rotations share their times, so one look serves both.
struct KeySpan {
  size_t lo = 0;
  float u = 0;
  bool between = false;
};

KeySpan spanAt(const std::vector<float>& times, size_t n, float t) {
  if (t <= times[0]) return {0, 0, false};
  if (t >= times[n - 1]) return {n - 1, 0, false};
  size_t hi = static_cast<size_t>(std::upper_bound(times.begin(), times.begin() + n, t) - times.begin());
  size_t lo = hi - 1;
  float span = times[hi] - times[lo];
  return {lo, span > 0 ? (t - times[lo]) / span : 1.0f, true};
}

// The keyed value: linear between two keys.
Vec3 sampleKeys(const std::vector<Vec3>& values, const KeySpan& at) {
  return at.between ? lerp(values[at.lo], values[at.lo + 1], at.u) : values[at.lo];
}

}  // namespace

bool Animation::isPlaying(const std::string& clip) const {
  AnimationClip* c = current_.get();
  return c && c->clipName == clip;
}

const std::string& Animation::currentClip() const {
  static const std::string none;
  AnimationClip* c = current_.get();
  return c ? c->clipName : none;
}

void Animation::play(const std::string& clip) {
  AnimationClip* found = nullptr;
  for (AnimationClip* c : object().getAll<AnimationClip>())
    if (c->clipName == clip) { found = c; break; }
  if (!found) {
    engine().log().error("Animation: no clip named '" + clip + "' on " + object().path());
    return;
  }
  current_ = Ref<AnimationClip>(found);
  time_ = 0;
  ++generation_;
  appliedValid_ = false;
  apply(0);
  // Events at time 0 belong to this play; they fire now when the player
  // runs, else on its first frame.
  if (isActiveAndEnabled()) {
    zeroFired_ = true;
    fireEvents(-1, 0);
  } else {
    zeroFired_ = false;
  }
}

void Animation::stop() {
  current_.reset();
  time_ = 0;
  ++generation_;
}

void Animation::onEnable() {
  if (playAutomatically && !defaultClip.empty()) play(defaultClip);
}

void Animation::onFrame() {
  AnimationClip* clip = current_.get();
  if (!clip) return;
  const unsigned gen = generation_;
  if (!zeroFired_) {
    zeroFired_ = true;
    fireEvents(-1, 0);
    if (gen != generation_) return;
  }
  float dt = static_cast<float>(engine().deltaTime()) * speed;
  if (dt <= 0) return;
  float length = std::max(0.0f, clip->length);
  float from = time_, to = time_ + dt;
  if (clip->loop && length > 0) {
    // Each pass over the end fires the rest of this pass, then the new
    // pass's events from time 0.
    while (to >= length) {
      fireEvents(from, length);
      if (gen != generation_) return;
      to -= length;
      fireEvents(-1, std::min(to, length));
      if (gen != generation_) return;
      from = 0;
    }
    fireEvents(from, to);
    if (gen != generation_) return;
    time_ = to;
    apply(time_);
    return;
  }
  if (to >= length) {
    fireEvents(from, length);
    if (gen != generation_) return;
    time_ = length;
    apply(length);  // hold the last key
    current_.reset();
    return;
  }
  fireEvents(from, to);
  if (gen != generation_) return;
  time_ = to;
  apply(time_);
}

void Animation::apply(float t) {
  AnimationClip* clip = current_.get();
  if (!clip || clip->times.empty()) return;
  Object& o = object();
  size_t np = std::min(clip->times.size(), clip->positions.size());
  size_t nr = std::min(clip->times.size(), clip->rotations.size());
  if (np == 0 && nr == 0) return;
  const KeySpan posAt = np > 0 ? spanAt(clip->times, np, t) : KeySpan{};
  const KeySpan turnAt = nr == np ? posAt : nr > 0 ? spanAt(clip->times, nr, t) : KeySpan{};
  Vec3 pos = np > 0 ? sampleKeys(clip->positions, posAt) : Vec3{};
  // Euler degrees are blended as numbers so a key pair 0 -> 360 spins a wheel
  // a full turn instead of standing still.
  Vec3 euler = nr > 0 ? sampleKeys(clip->rotations, turnAt) : Vec3{};
  // A clip holding still between equal keys sets nothing: the object (and
  // every child below it) stays clean, unless something else set its own
  // transform since (a move of a parent leaves what the clip set as it was).
  if (appliedValid_ && o.placeStamp() == appliedPlace_ && o.turnStamp() == appliedTurn_ && pos == appliedPos_ &&
      euler == appliedEuler_)
    return;
  if (np > 0) o.setLocalPosition(pos);
  if (nr > 0) o.setLocalRotation(turn_.of(euler));
  appliedValid_ = true;
  appliedPlace_ = o.placeStamp();
  appliedTurn_ = o.turnStamp();
  appliedPos_ = pos;
  appliedEuler_ = euler;
}

namespace {
bool eventDue(float at, float from, float to) { return at > from && at <= to; }
}  // namespace

void Animation::fireEvents(float from, float to) {
  AnimationClip* clip = current_.get();
  if (!clip) return;
  // Most frames pass no event: look before copying or naming anything.
  const size_t n = std::min(clip->eventTimes.size(), clip->eventCalls.size());
  size_t first = 0;
  while (first < n && !eventDue(clip->eventTimes[first], from, to)) ++first;
  if (first == n) return;
  const unsigned gen = generation_;
  // Copies: an event may rebind the clip or start another one.
  const std::vector<float> times = clip->eventTimes;
  const std::vector<Ref<Object>> targets = clip->eventTargets;
  const std::vector<std::string> calls = clip->eventCalls;
  const std::vector<std::string> args = clip->eventArgs;
  const std::string who = "Animation " + object().path() + " clip '" + clip->clipName + "'";
  for (size_t i = first; i < times.size() && i < calls.size(); ++i) {
    if (!eventDue(times[i], from, to)) continue;
    Object* target = i < targets.size() ? targets[i].get() : nullptr;
    runBinding(engine(), target, calls[i], i < args.size() ? args[i] : std::string(), who.c_str());
    if (gen != generation_ || !isAlive()) return;
  }
}

void Animation::bind() {
  Bind<Animation>("Animation")
      .field("defaultClip", &Animation::defaultClip)
      .field("playAutomatically", &Animation::playAutomatically)
      .field("speed", &Animation::speed)
      .method("Play", &Animation::play)
      .method("Stop", &Animation::stop);
}

// --- state machines ---

void Animator::setInteger(const std::string& name, int value) {
  params_[name] = value;
  if (name != parameter) return;
  if (value < 0 || static_cast<size_t>(value) >= stateClips.size()) return;
  const std::string& clip = stateClips[static_cast<size_t>(value)];
  if (clip.empty()) return;
  Animation* anim = object().get<Animation>();
  if (!anim) return;  // a state machine may drive nothing visible
  // Staying in the same state does not restart its clip.
  if (anim->isPlaying(clip)) return;
  anim->play(clip);
}

int Animator::getInteger(const std::string& name) const {
  auto it = params_.find(name);
  return it == params_.end() ? 0 : it->second;
}

void Animator::bind() {
  Bind<Animator>("Animator")
      .field("parameter", &Animator::parameter)
      .field("stateClips", &Animator::stateClips);
}

// --- audio ---

void AudioSource::play() {
  if (clip.empty()) return;
  playing_ = true;
  playedFor_ = 0;
  if (mute) return;
  heard(clip, std::clamp(volume, 0.0f, 1.0f));
}

void AudioSource::heard(const std::string& c, float v) {
  ++playsHeard_;
  lastClipHeard_ = c;
  engine().trace().emit({"audio", c, {{"clip", c}, {"volume", static_cast<double>(v)}}});
}

void AudioSource::stop() { playing_ = false; }

void AudioSource::playOneShot(const std::string& oneShot, float volumeScale) {
  if (oneShot.empty() || mute) return;
  heard(oneShot, std::clamp(volume * volumeScale, 0.0f, 1.0f));
}

void AudioSource::onEnable() {
  if (playOnAwake) play();
}

void AudioSource::onDisable() { stop(); }

void AudioSource::onFrame() {
  // Sound runs on the wall clock: a paused game does not hold a clip.
  if (!playing_ || loop) return;
  playedFor_ += static_cast<float>(engine().unscaledDeltaTime());
  if (playedFor_ >= clipSeconds) playing_ = false;
}

void AudioSource::bind() {
  Bind<AudioSource>("AudioSource")
      .field("clip", &AudioSource::clip)
      .field("volume", &AudioSource::volume)
      .field("loop", &AudioSource::loop)
      .field("playOnAwake", &AudioSource::playOnAwake)
      .field("mute", &AudioSource::mute)
      .field("clipSeconds", &AudioSource::clipSeconds)
      .method("Play", &AudioSource::play)
      .method("Stop", &AudioSource::stop)
      .method("PlayOneShot", &AudioSource::playOneShotAtFullVolume);
}

void AudioSource::playOneShotAtFullVolume(const std::string& oneShot) { playOneShot(oneShot, 1); }

// --- cameras and effects ---

void SpriteRenderer::bind() {
  Bind<SpriteRenderer>("SpriteRenderer")
      .field("sprite", &SpriteRenderer::sprite)
      .field("color", &SpriteRenderer::color);
}

void ParticleEffect::bind() {
  Bind<ParticleEffect>("ParticleEffect")
      .field("kind", &ParticleEffect::kind)
      .field("color", &ParticleEffect::color)
      .field("rate", &ParticleEffect::rate)
      .field("area", &ParticleEffect::area);
}

void RainCameraEffect::bind() {
  Bind<RainCameraEffect>("RainCameraEffect").field("intensity", &RainCameraEffect::intensity);
}

void Camera::bind() {
  Bind<Camera>("Camera")
      .field("fieldOfView", &Camera::fieldOfView)
      .field("nearPlane", &Camera::nearPlane)
      .field("farPlane", &Camera::farPlane)
      .field("depth", &Camera::depth);
}

Vec3 Camera::drawnPosition() const { return object().position() + object().rotation() * viewShift; }
Quat Camera::drawnRotation() const { return object().rotation() * viewTurn; }

Camera* activeCameraOf(const std::vector<Camera*>& shownEnabled) {
  Camera* best = nullptr;
  for (Camera* c : shownEnabled)
    if (!best || c->depth > best->depth) best = c;
  return best;
}

Camera* activeCamera(Engine& e) {
  std::vector<Camera*> shown;
  e.forEachObject([&](Object& o) {
    if (!o.activeInHierarchy()) return;
    for (Camera* c : o.getAll<Camera>())
      if (c->isActiveAndEnabled()) shown.push_back(c);
  });
  return activeCameraOf(shown);
}

}  // namespace farm
