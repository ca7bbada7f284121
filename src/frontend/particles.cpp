// Particles simulated on the CPU for the renderer: how each effect kind
// moves and looks, and one effect's live particles from frame to frame.
#include <algorithm>
#include <random>

#include "frontend/renderer.h"
#include "platform/media/media.h"

namespace farm {

// A kind not listed here gets the dust style. Gravity is subtracted from the upward speed, so
// dust's -0.2 makes it drift up while water's 9.8 pulls its jet down.
const ParticleStyle& particleStyleFor(const std::string& kind) {
  //                                   life      size        grow  vel min            vel max           grav  alpha soft stretch top   prewarm
  static const ParticleStyle seeding{0.7f, 1.1f, 0.06f, 0.10f, 0.0f, {-0.6f, -1.5f, -0.6f}, {0.6f, -0.5f, 0.6f}, 6.0f, 1.0f, 0.35f, 1, false, false};
  static const ParticleStyle dust{1.2f, 2.2f, 0.25f, 0.45f, 0.6f, {-0.5f, 0.3f, -0.5f}, {0.5f, 1.0f, 0.5f}, -0.2f, 0.45f, 0.9f, 1, false, false};
  static const ParticleStyle clouds{18, 30, 5.0f, 11.0f, 0.05f, {0.2f, 0, -0.1f}, {0.8f, 0.05f, 0.1f}, 0, 0.8f, 1.0f, 0.6f, false, true};
  static const ParticleStyle rain{0.5f, 0.5f, 0.012f, 0.02f, 0, {-0.3f, -16, -0.3f}, {0.3f, -14, 0.3f}, 0, 0.3f, 0.25f, 22, true, true};
  static const ParticleStyle water{0.8f, 1.3f, 0.08f, 0.16f, 0.1f, {-0.5f, 2.5f, 2.5f}, {0.5f, 4.0f, 4.5f}, 9.8f, 0.8f, 0.6f, 1, false, false};
  if (kind == "seeding") return seeding;
  if (kind == "clouds") return clouds;
  if (kind == "rain") return rain;
  if (kind == "water") return water;
  return dust;
}

namespace {
float rnd(std::mt19937& g, float a, float b) {
  return a + (b - a) * std::uniform_real_distribution<float>(0.0f, 1.0f)(g);
}
}  // namespace

// Position and velocity are drawn in the effect's own axes, within a box centred on the object,
// then turned by its rotation.
void ParticleSystem::spawn(const ParticleEffect& fx, const ParticleStyle& st, std::mt19937& rng) {
  const Object& o = fx.object();
  Quat q = o.rotation();
  Vec3 local{rnd(rng, -0.5f, 0.5f) * fx.area.x, rnd(rng, -0.5f, 0.5f) * fx.area.y,
             rnd(rng, -0.5f, 0.5f) * fx.area.z};
  if (st.spawnAtTop) local.y = fx.area.y * 0.5f;
  Particle p;
  p.pos = o.position() + q * local;
  p.vel = q * Vec3{rnd(rng, st.velMin.x, st.velMax.x), rnd(rng, st.velMin.y, st.velMax.y),
                   rnd(rng, st.velMin.z, st.velMax.z)};
  p.life = rnd(rng, st.lifeMin, st.lifeMax);
  // Lives just long enough to fall through the box: 7 units at 14 a second give 0.5 s. The floor
  // of 1 on the speed prevents division by zero or by a rising speed.
  if (st.spawnAtTop) p.life = std::max(0.2f, fx.area.y / std::max(1.0f, -p.vel.y));
  p.size = rnd(rng, st.sizeMin, st.sizeMax);
  p.grow = st.grow;
  live_.push_back(p);
}

void ParticleSystem::step(const ParticleEffect& fx, float dt, std::mt19937& rng) {
  const ParticleStyle& st = particleStyleFor(fx.kind);
  if (!warmed_) {
    // Set before the warm-up, whose nested step calls would otherwise start it again without end.
    warmed_ = true;
    if (st.prewarm) {
      // Fill the sky (or the shower) at once instead of growing it in view.
      const int steps = 24;
      float span = st.spawnAtTop ? std::max(0.2f, fx.area.y / 14.0f) : st.lifeMax;
      // For clouds this is 24 steps of 1.25 s, covering the longest life of 30 s.
      for (int i = 0; i < steps; ++i) step(fx, span / steps, rng);
    }
  }
  for (auto& p : live_) {
    p.age += dt;
    p.vel.y -= st.gravity * dt;
    p.pos += p.vel * dt;
    p.size += p.grow * dt;
  }
  live_.erase(std::remove_if(live_.begin(), live_.end(), [](const Particle& p) { return p.age >= p.life; }),
              live_.end());
  // Fractions of a particle carry over: a rate of 20 at 60 steps a second adds a third each step,
  // so one appears about every third step.
  carry_ += std::max(0.0f, fx.rate) * dt;
  while (carry_ >= 1.0f) {
    carry_ -= 1.0f;
    // At the cap the particle is still taken off carry_, so no backlog bursts out once there is
    // room.
    if (live_.size() < kMaxParticles) spawn(fx, st, rng);
  }
}

}  // namespace farm
