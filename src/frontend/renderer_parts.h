// What the renderer's own files share and nothing outside the renderer
// uses: the shader bodies, the meshes it draws, and a mesh on the GPU.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "frontend/gl_api.h"
#include "frontend/renderer.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace farm {

struct Renderer::Shape {
  gl::InstancedShape copies;
  bool twoSided = false;
  bool flatFaces = false;  // every face one colour (the box, the plane)
};

namespace rendering {

// Shader bodies (renderer_shaders.cpp), a vertex and a fragment stage each.
extern const char* const kMeshVS;
extern const char* const kMeshFS;
extern const char* const kSkyVS;
extern const char* const kSkyFS;
extern const char* const kSunVS;
extern const char* const kSunFS;
extern const char* const kShadowVS;
extern const char* const kShadowFS;
extern const char* const kParticleVS;
extern const char* const kParticleFS;
extern const char* const kStretchVS;
extern const char* const kStretchFS;

struct Vtx {
  Vec3 p, n;
};

constexpr size_t kInstFloats = 16;  // a copy of a mesh: its placement's three rows, its colour

// The meshes drawn: the box and the plane, and the round shapes at levels
// of detail, finest first. Drawn in this order (a shape's levels together).
struct ModelSpec {
  MeshDesc::Shape shape;
  int segments, rings;
};
// Each step keeps a sphere's rings at least half its segments, so its
// outline strays no more from top to bottom than round its middle.
inline constexpr ModelSpec kModels[] = {
    {MeshDesc::Shape::Box, 0, 0},      {MeshDesc::Shape::Cylinder, 20, 0}, {MeshDesc::Shape::Cylinder, 12, 0},
    {MeshDesc::Shape::Cylinder, 8, 0}, {MeshDesc::Shape::Cylinder, 6, 0},  {MeshDesc::Shape::Sphere, 16, 10},
    {MeshDesc::Shape::Sphere, 12, 7},  {MeshDesc::Shape::Sphere, 10, 6},   {MeshDesc::Shape::Sphere, 8, 5},
    {MeshDesc::Shape::Sphere, 6, 4},   {MeshDesc::Shape::Plane, 0, 0},
};
constexpr size_t kModelCount = std::size(kModels);
constexpr size_t kBoxModel = 0, kCylinderModel = 1, kSphereModel = 5, kPlaneModel = 10;
inline constexpr int kCylinderSegments[] = {20, 12, 8, 6};
inline constexpr int kSphereSegments[] = {16, 12, 10, 8, 6};

// The unit mesh a model entry describes (shape_meshes.cpp): a box, plane,
// cylinder or sphere one unit across, centred on its origin.
void makeModel(const ModelSpec& m, std::vector<Vtx>& v, std::vector<uint16_t>& idx);

}  // namespace rendering
}  // namespace farm
