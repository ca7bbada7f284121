// The renderer's gathering of a frame, with no GL: what the scene shows,
// seen from where, at what detail and under which sky, with the blob
// shadows cast; the particles advanced. renderer_draw.cpp draws it.
#include <algorithm>
#include <cmath>
#include <utility>

#include "frontend/renderer_parts.h"
#include "frontend/scene_scan.h"
#include "platform/core/engine.h"
#include "platform/media/media.h"
#include "platform/media/sky.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

using namespace rendering;

Renderer::Renderer() : modelData_(2 * kModelCount) {
  for (const ModelSpec& m : kModels) {
    std::vector<Vtx> v;
    std::vector<uint16_t> idx;
    makeModel(m, v, idx);
    modelTriangles_.push_back(idx.size() / 3);
  }
}
Renderer::~Renderer() { shutdown(); }

size_t Renderer::instanceCount() const {
  size_t n = 0;
  for (auto& d : modelData_) n += d.size() / kInstFloats;
  return n;
}

size_t Renderer::triangleCount() const {
  size_t n = 0;
  for (size_t m = 0; m < modelData_.size(); ++m)
    n += modelData_[m].size() / kInstFloats * modelTriangles_[m % kModelCount];
  return n;
}

// Beside the gathering that asks them for every shape and caster, so that
// they are inlined there.
size_t roundDetailFor(float screenRadiusPx, std::span<const int> segments) {
  // The outline of n segments strays from the circle by r (1 - cos(pi / n)).
  for (size_t i = segments.size(); i-- > 1;) {
    float stray = screenRadiusPx * (1.0f - std::cos(3.14159265f / static_cast<float>(segments[i])));
    if (stray <= kOutlinePx) return i;
  }
  return 0;
}

bool fogPerVertexHolds(float density, float size, float distance) {
  // Across an edge of length `size` whose nearest point is `distance` from
  // the eye, the true distance bows below the blend of its ends by at most
  // size^2 / (8 distance), and fog changes by at most `density` per metre;
  // fog bends with distance too, by at most density^2 size^2 / 8.
  if (distance <= 0) return false;
  return density * size * size / 8 * (1 / distance + density) <= kFogStrayLimit;
}

bool blobShadowFor(const ShadowCaster& c, const std::vector<GroundPiece>& ground, Vec3 sunDir, BlobShadow& out) {
  Vec3 half{0, 0, 0};
  for (const Vec3& a : c.axes) half += Vec3{std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)};
  float bottom = c.centre.y - half.y;
  const GroundPiece* best = nullptr;
  for (const auto& g : ground) {
    if (c.centre.x < g.minX || c.centre.x > g.maxX || c.centre.z < g.minZ || c.centre.z > g.maxZ) continue;
    if (g.top > bottom + 0.25f) continue;  // the object is inside or below this piece
    if (!best || g.top > best->top) best = &g;
  }
  if (!best) return false;
  float h = std::max(0.0f, bottom - best->top);
  float alpha = 0.55f * std::clamp(1.0f - h / 3.0f, 0.0f, 1.0f);
  if (alpha < 0.02f) return false;
  // The object's heading on the ground; a part standing on end falls back
  // to its up axis.
  auto flat = [](Vec3 v) { return Vec3{v.x, 0, v.z}; };
  Vec3 f = flat(c.axes[2]);
  if (f.lengthSq() < 1e-6f) f = flat(c.axes[1]);
  if (f.lengthSq() < 1e-6f) f = {0, 0, 1};
  f = f.normalized();
  Vec3 r{f.z, 0, -f.x};
  float ex = 0, ez = 0;
  for (const Vec3& a : c.axes) {
    ex += std::fabs(dot(a, r));
    ez += std::fabs(dot(a, f));
  }
  float grow = 1.15f + h * 0.1f;
  ex = ex * grow + 0.35f;
  ez = ez * grow + 0.35f;
  float lean = sunDir.y > 0.2f ? half.y / sunDir.y * 0.6f : 0.0f;
  out.centre = {c.centre.x - sunDir.x * lean, best->top + 0.02f, c.centre.z - sunDir.z * lean};
  out.axisX[0] = r.x * ex;
  out.axisX[1] = r.z * ex;
  out.axisZ[0] = f.x * ez;
  out.axisZ[1] = f.z * ez;
  out.alpha = alpha;
  return true;
}

namespace {

void pushInstance(std::vector<float>& d, const view::Mat4& w, Vec3 color) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) d.push_back(w.at(r, c));
  d.insert(d.end(), {color.x, color.y, color.z, 1.0f});
}

}  // namespace

void Renderer::prepare(Engine& e, const SceneScan& scan, int fbWidth, int fbHeight, float dt) {
  ++frameNo_;
  fbW_ = std::max(1, fbWidth);
  fbH_ = std::max(1, fbHeight);
  for (auto& d : modelData_) d.clear();
  culled_ = 0;
  const float aspect = static_cast<float>(fbW_) / static_cast<float>(fbH_);

  gatherMeshes(scan);
  const view::ViewSetup vs = chooseView(scan, aspect);
  chooseSkyBands(vs, aspect);
  takeSky(e);
  gatherInstances(vs, aspect);
  gatherSprites(scan);
  placeSun(vs);
  gatherShadows();
  gatherParticles(e, scan, dt);
}

void Renderer::gatherMeshes(const SceneScan& scan) {
  ground_.clear();
  casters_.clear();
  placed_.clear();
  tops_.clear();
  levelPlanes_.clear();
  sceneLo_ = {1e9f, 1e9f, 1e9f};
  sceneHi_ = {-1e9f, -1e9f, -1e9f};
  size_t drawn = 0;  // the object's place in drawnObjects(scan), for the blend between steps
  for (Object* o : scan.meshes) {
    const size_t index = drawn++;
    const MeshDesc& m = o->mesh;
    int s = static_cast<int>(m.shape) - 1;
    if (s < 0 || s > 3) continue;
    const Placement at = blend_.at(*o, index);
    Vec3 scale = mul(at.scale, m.size);
    if (m.shape == MeshDesc::Shape::Plane) scale.y = 1;
    Quat q = at.rot;
    Vec3 p = at.pos;

    ShadowCaster sc;
    sc.centre = p;
    sc.axes[0] = q * Vec3{scale.x * 0.5f, 0, 0};
    sc.axes[1] = q * Vec3{0, m.shape == MeshDesc::Shape::Plane ? 0.0f : scale.y * 0.5f, 0};
    sc.axes[2] = q * Vec3{0, 0, scale.z * 0.5f};
    Vec3 half{0, 0, 0};
    for (const Vec3& a : sc.axes) half += Vec3{std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)};
    placed_.push_back({s, p, scale, half, q, m.color});
    if (m.shape == MeshDesc::Shape::Plane && std::fabs(q.x) < 1e-6f && std::fabs(q.y) < 1e-6f && std::fabs(q.z) < 1e-6f) {
      placed_.back().level = static_cast<int>(levelPlanes_.size());
      levelPlanes_.push_back({p.x - half.x, p.x + half.x, p.z - half.z, p.z + half.z, p.y});
    }
    sceneLo_ = {std::min(sceneLo_.x, p.x - half.x), std::min(sceneLo_.y, p.y - half.y),
                std::min(sceneLo_.z, p.z - half.z)};
    sceneHi_ = {std::max(sceneHi_.x, p.x + half.x), std::max(sceneHi_.y, p.y + half.y),
                std::max(sceneHi_.z, p.z + half.z)};
    float footprint = 4 * half.x * half.z;
    bool flat = 2 * half.y < 0.08f;
    bool groundLike = (m.shape == MeshDesc::Shape::Plane || m.shape == MeshDesc::Shape::Box) &&
                      footprint >= 12.0f && 2 * half.y <= 1.5f;
    if (footprint >= 12.0f) {
      // A large flat top facing up may hide the sky below the horizon. A box
      // turned inside out has its faces culled the other way: leave it out.
      const bool plane = m.shape == MeshDesc::Shape::Plane;
      const Vec3 up = q * Vec3{0, 1, 0};
      if (plane || (m.shape == MeshDesc::Shape::Box && up.y > 0 && scale.x > 0 && scale.y > 0 && scale.z > 0))
        tops_.push_back({plane ? p : p + up * (0.5f * scale.y), q * Vec3{0.5f * scale.x, 0, 0}, q * Vec3{0, 0, 0.5f * scale.z}});
    }
    if (groundLike) {
      ground_.push_back({p.x - half.x, p.x + half.x, p.z - half.z, p.z + half.z, p.y + half.y});
    } else if (!flat && footprint < 400.0f) {
      casters_.push_back(sc);
    }
  }
}

view::ViewSetup Renderer::chooseView(const SceneScan& scan, float aspect) {
  view::ViewSetup vs;
  rain_ = 0;
  const Object* viewer = nullptr;
  const Camera* lens = nullptr;  // draws its own view of its object's place
  size_t viewerIndex = scan.meshes.size() + scan.sprites.size();
  if (Camera* cam = activeCameraOf(scan.cameras)) {
    lens = cam;
    viewer = &cam->object();
    viewerIndex += static_cast<size_t>(std::find(scan.cameras.begin(), scan.cameras.end(), cam) - scan.cameras.begin());
    vs.fovY = cam->fieldOfView;
    vs.nearPlane = std::max(0.01f, cam->nearPlane);
    vs.farPlane = std::max(vs.nearPlane + 1.0f, cam->farPlane);
  } else if (scan.followCamera) {
    viewer = &scan.followCamera->object();  // a follow rig without a lens: look through it anyway
    viewerIndex += scan.cameras.size();
  }
  if (viewer) {
    // Blended between the fixed steps; a lens adds its own drawn shift and turn.
    const Placement at = blend_.at(*viewer, viewerIndex);
    vs.eye = lens ? at.pos + at.rot * lens->viewShift : at.pos;
    vs.rot = lens ? at.rot * lens->viewTurn : at.rot;
    if (auto* r = viewer->get<RainCameraEffect>(); r && r->enabled()) rain_ = std::max(0.0f, r->intensity);
  } else {
    vs = view::defaultView(sceneLo_, sceneHi_);
  }
  eye_ = vs.eye;
  camRight_ = vs.rot * Vec3{1, 0, 0};
  camUp_ = vs.rot * Vec3{0, 1, 0};
  view::Mat4 proj = view::perspective(vs.fovY, aspect, vs.nearPlane, vs.farPlane);
  viewProj_ = proj * view::lookFrom(vs.eye, vs.rot);
  frustum_ = view::frustumOf(viewProj_);
  return vs;
}

void Renderer::chooseSkyBands(const view::ViewSetup& vs, float aspect) {
  auto [low, high] = viewHeights(vs, aspect, frustum_);
  low = std::max(low - 1, groundCoversBelow(vs, aspect, tops_));
  skyBands_ = skyDome_.dirs.empty() ? std::pair<size_t, size_t>{0, 0} : skyDome_.indicesBetween(low, high + 1);
}

void Renderer::takeSky(Engine& e) {
  fogDensity_ = std::max(0.0f, e.sky().fogDensity);
  static const SkyMaterial kDefaultSky;
  const SkyMaterial* sky = e.sky().material.get();
  if (!sky) sky = &kDefaultSky;
  skyTop_ = sky->topColor;
  skyHorizon_ = sky->horizonColor;
  sunColor_ = sky->sunColor;
}

size_t Renderer::fogList(Vec3 centre, Vec3 half) const {
  float size = 2 * half.length();
  float distance = (centre - eye_).length() - 0.5f * size;
  return fogPerVertexHolds(fogDensity_, size, distance) ? size_t{0} : kModelCount;
}

void Renderer::gatherInstances(const view::ViewSetup& vs, float aspect) {
  for (const Placed& m : placed_) {
    if (!view::boxInFrustum(frustum_, m.pos, m.half)) {
      ++culled_;
      continue;
    }
    size_t model = kBoxModel;
    auto shape = static_cast<MeshDesc::Shape>(m.shape + 1);
    if (shape == MeshDesc::Shape::Cylinder || shape == MeshDesc::Shape::Sphere) {
      float radius = 0.5f * std::max(m.scale.x, m.scale.z);
      if (shape == MeshDesc::Shape::Sphere) radius = std::max(radius, 0.5f * m.scale.y);
      float px = view::screenRadius(std::fabs(radius), (m.pos - eye_).length(), vs.fovY, fbH_);
      model = shape == MeshDesc::Shape::Sphere ? kSphereModel + roundDetailFor(px, kSphereSegments)
                                               : kCylinderModel + roundDetailFor(px, kCylinderSegments);
    } else if (shape == MeshDesc::Shape::Plane) {
      model = kPlaneModel;
      if (m.level >= 0) {
        // A plane under a higher one (the land round a level's field) is
        // drawn only round what the higher one hides from this view; its
        // pieces keep its fog.
        const LevelRect& whole = levelPlanes_[static_cast<size_t>(m.level)];
        const LevelRect hole = hiddenPartOf(whole, levelPlanes_, vs, aspect);
        if (!hole.empty()) {
          const size_t list = model + fogList(m.pos, m.half);
          for (const LevelRect& r : piecesAround(whole, hole)) {
            const Vec3 centre{0.5f * (r.minX + r.maxX), r.y, 0.5f * (r.minZ + r.maxZ)};
            const Vec3 half{0.5f * (r.maxX - r.minX), 0, 0.5f * (r.maxZ - r.minZ)};
            if (!view::boxInFrustum(frustum_, centre, half)) continue;
            pushInstance(modelData_[list], view::trs(centre, Quat{}, {2 * half.x, 1, 2 * half.z}), m.color);
          }
          continue;
        }
      }
    }
    pushInstance(modelData_[model + fogList(m.pos, m.half)], view::trs(m.pos, m.rot, m.scale), m.color);
  }
}

void Renderer::gatherSprites(const SceneScan& scan) {
  size_t drawn = scan.meshes.size();  // the sprites follow the meshes in drawnObjects(scan)
  for (SpriteRenderer* sr : scan.sprites) {
    const Object& o = sr->object();
    const MeshDesc& m = o.mesh;
    const Placement at = blend_.at(o, drawn++);
    Vec3 s = at.scale;
    float lift = 0.01f;
    if (m.shape != MeshDesc::Shape::None) {
      s = mul(s, Vec3{m.size.x, 1, m.size.z});
      if (m.shape != MeshDesc::Shape::Plane) lift += m.size.y * 0.5f * at.scale.y;
    }
    Quat q = at.rot;
    Vec3 centre = at.pos + q * Vec3{0, lift, 0};
    Vec3 ax = q * Vec3{s.x * 0.5f, 0, 0}, az = q * Vec3{0, 0, s.z * 0.5f};
    Vec3 half{std::fabs(ax.x) + std::fabs(az.x), std::fabs(ax.y) + std::fabs(az.y), std::fabs(ax.z) + std::fabs(az.z)};
    if (!view::boxInFrustum(frustum_, centre, half)) {
      ++culled_;
      continue;
    }
    pushInstance(modelData_[kPlaneModel + fogList(centre, half)], view::trs(centre, q, Vec3{s.x, 1, s.z}), sr->color);
  }
}

void Renderer::placeSun(const view::ViewSetup& vs) {
  sunDir_ = Vec3{-0.35f, 0.8f, -0.5f}.normalized();
  // The disc fades below a quarter of a step of 255 within 9 degrees of the
  // sun's centre: its quad spans that much on each side.
  const float sunHalf = std::tan(9.0f * 3.14159265f / 180.0f);
  sunRight_ = cross(Vec3{0, 1, 0}, sunDir_).normalized() * sunHalf;
  sunUp_ = cross(sunDir_, sunRight_).normalized() * sunHalf;
  // The frustum's side planes pass through the eye, so a quad of
  // directions is in view as a quad placed any distance out along them.
  const float out = 0.5f * vs.farPlane;
  Vec3 reach{std::fabs(sunRight_.x) + std::fabs(sunUp_.x), std::fabs(sunRight_.y) + std::fabs(sunUp_.y),
             std::fabs(sunRight_.z) + std::fabs(sunUp_.z)};
  sunInView_ = view::boxInFrustum(frustum_, eye_ + sunDir_ * out, reach * out);
}

void Renderer::gatherShadows() {
  shadowData_.clear();
  shadowCount_ = 0;
  for (const auto& c : casters_) {
    BlobShadow b;
    if (!blobShadowFor(c, ground_, sunDir_, b)) continue;
    Vec3 half{std::fabs(b.axisX[0]) + std::fabs(b.axisZ[0]), 0.01f, std::fabs(b.axisX[1]) + std::fabs(b.axisZ[1])};
    if (!view::boxInFrustum(frustum_, b.centre, half)) continue;
    shadowData_.insert(shadowData_.end(), {b.centre.x, b.centre.y, b.centre.z, b.alpha, b.axisX[0], b.axisX[1],
                                           b.axisZ[0], b.axisZ[1]});
    ++shadowCount_;
  }
}

void Renderer::keepPlacements(const SceneScan& scan) {
  drawnObjects(scan, keptObjects_);
  blend_.keep(keptObjects_);
}

void Renderer::gatherParticles(Engine&, const SceneScan& scan, float dt) {
  dt = std::clamp(dt, 0.0f, 0.1f);
  for (ParticleEffect* fx : scan.particles) {
    auto& ef = effects_[fx];
    if (!ef.fx) ef = Effect{Ref<ParticleEffect>(fx), ParticleSystem{}, 0};
    ef.seenFrame = frameNo_;
    ef.sys.step(*fx, dt, rng_);
  }
  particleData_.clear();
  particleCount_ = 0;
  for (auto it = effects_.begin(); it != effects_.end();) {
    // Effects hidden or destroyed since the last frame take their particles with them.
    if (it->second.seenFrame != frameNo_ || !it->second.fx) {
      it = effects_.erase(it);
      continue;
    }
    const ParticleEffect& fx = *it->second.fx;
    const ParticleStyle& st = particleStyleFor(fx.kind);
    for (const Particle& p : it->second.sys.particles()) {
      float t = p.age / p.life;
      float fade = std::min(std::min(1.0f, t / 0.15f), std::min(1.0f, (1.0f - t) / 0.3f));
      particleData_.insert(particleData_.end(), {p.pos.x, p.pos.y, p.pos.z, p.size, fx.color.x, fx.color.y,
                                                 fx.color.z, st.alpha * fade, st.stretch, st.softness});
      ++particleCount_;
    }
    ++it;
  }
}

}  // namespace farm
