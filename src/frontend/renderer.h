// The 3D view: the level's sky gradient, lit flat-coloured primitives drawn
// with one instanced call per mesh, fog to the horizon, soft blob shadows
// under objects and billboard particles, seen from the active camera.
//
// prepare() gathers a frame from the scene and advances the particles: only
// what lies in the camera's view is drawn, and the round shapes (spheres and
// cylinders) with as many segments as their size on screen calls for.
// draw() only issues GL calls, so the same frame can be drawn again for a
// screenshot after it has been shown.
#pragma once
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frontend/gl_api.h"
#include "frontend/step_blend.h"
#include "frontend/view_math.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace farm {

class Engine;
class ParticleEffect;
struct SceneScan;

// One live particle (world units, seconds).
struct Particle {
  Vec3 pos, vel;
  float age = 0, life = 1, size = 0.1f, grow = 0;
};

// How the particles of one effect kind move and look.
struct ParticleStyle {
  float lifeMin, lifeMax;
  float sizeMin, sizeMax, grow;  // grow: size gained per second
  Vec3 velMin, velMax;           // in the effect's own axes
  float gravity;                 // world units per second squared (down positive)
  float alpha, softness, stretch;
  bool spawnAtTop;               // rain starts at the top of the area
  bool prewarm;                  // clouds and rain are there from the first frame
};
const ParticleStyle& particleStyleFor(const std::string& kind);

// The particles of one effect, simulated on the CPU.
class ParticleSystem {
 public:
  void step(const ParticleEffect& fx, float dt, std::mt19937& rng);
  const std::vector<Particle>& particles() const { return live_; }
  static constexpr size_t kMaxParticles = 3000;

 private:
  void spawn(const ParticleEffect& fx, const ParticleStyle& st, std::mt19937& rng);
  std::vector<Particle> live_;
  float carry_ = 0;  // fractional particles owed to the next frame
  bool warmed_ = false;
};

// The blob shadow under an object: the ground piece below it decides where
// and how dark it is drawn.
struct GroundPiece {
  float minX, maxX, minZ, maxZ, top;
};
struct ShadowCaster {
  Vec3 centre;
  Vec3 axes[3];  // the mesh box's half axes in world space
};
struct BlobShadow {
  Vec3 centre;
  float axisX[2], axisZ[2];  // half extents along the object's yaw axes, on X-Z
  float alpha;
};
// False when the object casts none (nothing under it, or too high above it).
// The blob leans away from the sun (sunDir points towards it) by the
// object's height, so a shadow shows beside the object and not only under it.
bool blobShadowFor(const ShadowCaster& c, const std::vector<GroundPiece>& ground, Vec3 sunDir, BlobShadow& out);

// Levels of detail of a round shape: which of `segments` (the segments
// around each level's outline, finest first) draws a sphere or cylinder of
// the given radius on screen. The coarsest whose outline strays from the true
// circle by at most kOutlinePx, else the finest.
constexpr float kOutlinePx = 0.75f;
size_t roundDetailFor(float screenRadiusPx, std::span<const int> segments);

// The sky's dome: unit directions round the eye in rings by height above
// the horizon, and the triangles between them. Its colours are worked out at
// these directions and blended across the triangles.
struct SkyDome {
  static constexpr int kSegments = 48;  // round each ring
  std::vector<Vec3> dirs;
  std::vector<uint16_t> indices;
  std::vector<float> ringHeights;  // degrees above the horizon, lowest first
  std::vector<size_t> bandStart;   // where each band's triangles start in indices, and the end
  // The first index and the count of the bands that cover every height
  // from lowDeg to highDeg.
  std::pair<size_t, size_t> indicesBetween(float lowDeg, float highDeg) const;
};
SkyDome makeSkyDome();
// The dome's colour along a unit direction, as its vertices work it out: the
// gradient from horizon to top, the haze below, and the sun's wide glow (its
// disc is drawn apart).
Vec3 skyDomeColour(Vec3 dir, Vec3 top, Vec3 horizon, Vec3 sunColor, Vec3 sunDir);
// The lowest and highest heights above the horizon (degrees) that a view
// sees, for the framebuffer's aspect and the view's frustum.
std::pair<float, float> viewHeights(const view::ViewSetup& vs, float aspect, const view::Frustum& frustum);
// An opaque top facing up (a ground plane's, a slab's): its centre and its
// half sides from there.
struct GroundTop {
  Vec3 centre, halfX, halfZ;
};
// The height above the horizon (degrees) at or below which every ray from
// the eye meets one of the tops between the view's near and far planes: the
// sky there is always covered, so its bands need not be drawn. -90 when no
// top lies all round under the eye.
float groundCoversBelow(const view::ViewSetup& vs, float aspect, std::span<const GroundTop> tops);

// A plane lying level and square to the world's axes: its extent on the
// ground and its height.
struct LevelRect {
  float minX, maxX, minZ, maxZ, y;
  bool empty() const { return minX >= maxX || minZ >= maxZ; }
};
// The part of `lower` that one of `uppers` hides from every ray of the view
// (the largest such part, drawn over by that plane: the eye's foot within
// it, the eye and the near plane above it), kept a little inside the upper
// plane's edges so the two leave no pixel between them. Empty when none.
LevelRect hiddenPartOf(const LevelRect& lower, std::span<const LevelRect> uppers, const view::ViewSetup& vs,
                       float aspect);
// `lower` without `hole`: up to four pieces round it, overlapping along the
// seams between them so that no pixel falls between two.
std::vector<LevelRect> piecesAround(const LevelRect& lower, const LevelRect& hole);

// Whether fog worked out at a shape's vertices and blended across it stays
// within kFogStrayLimit of the fog at each pixel: for fog of `density` per
// metre over a shape `size` across whose nearest point is `distance` away.
constexpr float kFogStrayLimit = 0.5f / 255.0f;
bool fogPerVertexHolds(float density, float size, float distance);

class Renderer {
 public:
  Renderer();
  ~Renderer();
  bool init(std::string& error);
  void shutdown();

  // Gathers the frame: camera, instances, shadows; advances particles by dt.
  // Needs no GL context (only draw() does).
  void prepare(Engine& e, const SceneScan& scan, int fbWidth, int fbHeight, float dt);
  void draw();

  // Drawing between fixed steps (frontend/step_blend.h): before each step,
  // where everything drawn stands; then how far the clock has come towards
  // the next step for the frames prepared after it (1: as things stand).
  void keepPlacements(const SceneScan& scan);
  // At 1 (drawing as things stand: the display no faster than the step)
  // what was kept is dropped, so that blending taken up again later starts
  // from the next step's placements, never from long gone ones.
  void setStepPhase(float t) {
    if (t >= 1) blend_.clear();
    else blend_.setPhase(t);
  }

  // The 3D scene's linear scale (frontend/resolution_scale.h): below 1 it
  // is drawn into a smaller picture, then stretched over the framebuffer
  // for the UI to be drawn over at full density; 1 draws straight into it.
  void setSceneScale(float s) { sceneScale_ = s; }
  float sceneScale() const { return sceneScale_; }

  // The camera's rain-drop effect: intensity of the enabled effect on the
  // active camera's object, 0 when there is none.
  float rainIntensity() const { return rain_; }
  size_t instanceCount() const;  // primitives and sprites drawn this frame
  size_t culledCount() const { return culled_; }  // those left out, outside the view
  size_t triangleCount() const;  // of the primitives and sprites drawn
  size_t shadowCount() const { return shadowCount_; }
  size_t particleCount() const { return particleCount_; }
  const view::Mat4& viewProj() const { return viewProj_; }

 private:
  struct Shape;
  struct Inst {
    float row[3][4];
    float color[4];
  };
  void buildShapes();
  // The smaller picture at this frame's scale, bound; false at full scale
  // (the framebuffer is drawn into) or where it cannot be made.
  bool bindScaledTarget();
  void showScaledTarget();
  void dropScaledTarget();
  // The steps of prepare(), in its order.
  // Every shown mesh in the world: its bounds, and the ground pieces and
  // casters for shadows (a caster outside the view may shade the ground in it).
  void gatherMeshes(const SceneScan& scan);
  // Through the active camera (or a follow rig), else over the whole scene.
  view::ViewSetup chooseView(const SceneScan& scan, float aspect);
  // The dome's bands the view reaches, with the band beyond each end,
  // but none that the ground always covers.
  void chooseSkyBands(const view::ViewSetup& vs, float aspect);
  void takeSky(Engine& e);  // the level's sky colours and fog
  // The meshes in view; round shapes at the detail their size on screen needs.
  void gatherInstances(const view::ViewSetup& vs, float aspect);
  // A sprite renderer paints its picture flat over its object's footprint
  // (on the top of its mesh, if it has one): worked soil on a field patch.
  void gatherSprites(const SceneScan& scan);
  void placeSun(const view::ViewSetup& vs);  // and whether its disc is in view
  void gatherShadows();  // the casters' blobs that fall in view
  void gatherParticles(Engine& e, const SceneScan& scan, float dt);
  // Which list an instance goes to: the first for fog per vertex, the second
  // (kModelCount further on) for fog per pixel.
  size_t fogList(Vec3 centre, Vec3 half) const;

  bool ready_ = false;
  GLuint meshPrograms_[2][2] = {};  // [fog per pixel][one colour per face]
  GLuint skyProgram_ = 0, sunProgram_ = 0, shadowProgram_ = 0, particleProgram_ = 0, stretchProgram_ = 0;
  GLuint skyVao_ = 0, skyVbo_ = 0, skyIbo_ = 0, sunVao_ = 0, sunVbo_ = 0, stretchVao_ = 0;
  gl::InstancedShape shadowQuads_, particleQuads_;
  std::vector<std::unique_ptr<Shape>> shapes_;  // one per mesh (shape and level of detail)
  std::vector<size_t> modelTriangles_;          // triangles of each mesh

  // This frame.
  int fbW_ = 1, fbH_ = 1;
  view::Mat4 viewProj_;
  Vec3 eye_{}, camRight_{1, 0, 0}, camUp_{0, 1, 0};
  Vec3 skyTop_{}, skyHorizon_{}, sunColor_{}, sunDir_{};
  Vec3 sunRight_{}, sunUp_{};  // half the sun quad's sides, across the sun's direction
  bool sunInView_ = false;
  SkyDome skyDome_;
  std::pair<size_t, size_t> skyBands_{0, 0};  // first index and count of the dome drawn this frame
  float fogDensity_ = 0.004f;
  float rain_ = 0;
  // A shown mesh placed in the world, before the view decides on it.
  struct Placed {
    int shape;  // MeshDesc::Shape - 1
    Vec3 pos, scale, half;  // half: of its world-axis bounding box
    Quat rot;
    Vec3 color;
    int level = -1;  // a plane lying level and square to the axes: its place in levelPlanes_
  };
  std::vector<Placed> placed_;
  Vec3 sceneLo_{}, sceneHi_{};  // the shown meshes' bounds, for the view without a camera
  std::vector<GroundPiece> ground_;
  std::vector<ShadowCaster> casters_;
  std::vector<LevelRect> levelPlanes_;
  std::vector<GroundTop> tops_;  // of the large planes and boxes, for the sky they hide
  view::Frustum frustum_;
  // Instances, one list per mesh with fog per vertex, then one per mesh with fog per pixel.
  std::vector<std::vector<float>> modelData_;
  size_t culled_ = 0;
  std::vector<float> shadowData_, particleData_;
  size_t shadowCount_ = 0, particleCount_ = 0;

  struct Effect {
    Ref<ParticleEffect> fx;
    ParticleSystem sys;
    unsigned seenFrame = 0;
  };
  std::map<const ParticleEffect*, Effect> effects_;
  StepBlend blend_;
  float sceneScale_ = 1;
  GLuint sceneFbo_ = 0, sceneColour_ = 0, sceneDepth_ = 0;  // the colour a texture, the depth a renderbuffer
  int sceneW_ = 0, sceneH_ = 0;  // of the smaller picture
  int drawW_ = 1, drawH_ = 1;    // what the scene is drawn at this frame
  std::vector<const Object*> keptObjects_;
  unsigned frameNo_ = 0;
  std::mt19937 rng_{7};
};

}  // namespace farm
