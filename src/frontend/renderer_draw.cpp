// The renderer's GL side: its programs and meshes made and released, the
// gathered frame drawn, and the scene drawn smaller and stretched when its
// scale is below 1.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "frontend/renderer_parts.h"

namespace farm {

using namespace rendering;

namespace {

// One vector uniform of a program, by name.
void uniform3(GLuint program, const char* name, Vec3 v) {
  gl::Uniform3f(gl::GetUniformLocation(program, name), v.x, v.y, v.z);
}

// Makes `program` current with the frame's view: every program here places
// its corners through uViewProj.
void useWithView(GLuint program, const view::Mat4& viewProj) {
  gl::UseProgram(program);
  gl::UniformMatrix4fv(gl::GetUniformLocation(program, "uViewProj"), 1, GL_FALSE, viewProj.data());
}

}  // namespace

void Renderer::buildShapes() {
  for (const ModelSpec& m : kModels) {
    std::vector<Vtx> v;
    std::vector<uint16_t> idx;
    makeModel(m, v, idx);
    auto sh = std::make_unique<Shape>();
    sh->twoSided = m.shape == MeshDesc::Shape::Plane;
    sh->flatFaces = m.shape == MeshDesc::Shape::Box || m.shape == MeshDesc::Shape::Plane;
    // Vertex: position, normal. Copy: the placement's three rows, the colour.
    static_assert(sizeof(Vtx) == 6 * sizeof(float));
    sh->copies.create({reinterpret_cast<const float*>(v.data()), v.size() * 6}, idx, {3, 3}, {4, 4, 4, 4});
    shapes_.push_back(std::move(sh));
  }
}

bool Renderer::init(std::string& error) {
  bool built = true;
  for (int pixelFog = 0; pixelFog < 2 && built; ++pixelFog)
    for (int flat = 0; flat < 2 && built; ++flat) {
      const std::string defines =
          std::string(pixelFog ? "#define PIXEL_FOG\n" : "") + (flat ? "#define FLAT_COLOUR\n" : "");
      meshPrograms_[pixelFog][flat] =
          gl::buildProgram((defines + kMeshVS).c_str(), (defines + kMeshFS).c_str(), error);
      built = meshPrograms_[pixelFog][flat] != 0;
    }
  if (built) skyProgram_ = gl::buildProgram(kSkyVS, kSkyFS, error);
  if (skyProgram_) sunProgram_ = gl::buildProgram(kSunVS, kSunFS, error);
  if (sunProgram_) shadowProgram_ = gl::buildProgram(kShadowVS, kShadowFS, error);
  if (shadowProgram_) particleProgram_ = gl::buildProgram(kParticleVS, kParticleFS, error);
  if (particleProgram_) stretchProgram_ = gl::buildProgram(kStretchVS, kStretchFS, error);
  if (!stretchProgram_) return false;
  buildShapes();
  {
    SkyDome dome = makeSkyDome();
    gl::GenVertexArrays(1, &skyVao_);
    gl::BindVertexArray(skyVao_);
    gl::GenBuffers(1, &skyVbo_);
    gl::BindBuffer(GL_ARRAY_BUFFER, skyVbo_);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(dome.dirs.size() * sizeof(Vec3)), dome.dirs.data(),
                   GL_STATIC_DRAW);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3), nullptr);
    gl::GenBuffers(1, &skyIbo_);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyIbo_);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(dome.indices.size() * sizeof(uint16_t)),
                   dome.indices.data(), GL_STATIC_DRAW);
    skyDome_ = std::move(dome);
  }

  // Shadows and particles are quads, two triangles round the centre. A
  // shadow: centre and alpha, its two axes; a particle: position and size,
  // colour, stretch and softness.
  const float quad[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
  const uint16_t quadTriangles[6] = {0, 1, 2, 0, 2, 3};
  shadowQuads_.create(quad, quadTriangles, {2}, {4, 4});
  particleQuads_.create(quad, quadTriangles, {2}, {4, 4, 2});
  // The sun's quad: its corners round the sun's direction.
  gl::GenVertexArrays(1, &sunVao_);
  gl::BindVertexArray(sunVao_);
  gl::GenBuffers(1, &sunVbo_);
  gl::BindBuffer(GL_ARRAY_BUFFER, sunVbo_);
  gl::BufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
  gl::EnableVertexAttribArray(0);
  gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  gl::GenVertexArrays(1, &stretchVao_);  // no attributes: a core profile still wants one bound
  gl::BindVertexArray(0);
  ready_ = true;
  return true;
}

void Renderer::shutdown() {
  if (!ready_) return;
  ready_ = false;
  dropScaledTarget();
  for (auto& s : shapes_) s->copies.destroy();
  shapes_.clear();
  shadowQuads_.destroy();
  particleQuads_.destroy();
  GLuint bufs[3] = {skyVbo_, skyIbo_, sunVbo_};
  gl::DeleteBuffers(3, bufs);
  GLuint vaos[3] = {skyVao_, sunVao_, stretchVao_};
  gl::DeleteVertexArrays(3, vaos);
  for (const auto& programs : meshPrograms_)
    for (GLuint p : programs) gl::DeleteProgram(p);
  for (GLuint p : {skyProgram_, sunProgram_, shadowProgram_, particleProgram_, stretchProgram_})
    gl::DeleteProgram(p);
}

// ---------------------------------------------------------------- drawing

void Renderer::draw() {
  if (!ready_) return;
  const bool scaled = bindScaledTarget();
  gl::Viewport(0, 0, drawW_, drawH_);
  gl::ClearColor(skyHorizon_.x, skyHorizon_.y, skyHorizon_.z, 1);
  gl::DepthMask(GL_TRUE);
  // Stencil too, though nothing uses it: where depth and stencil share a
  // buffer, clearing depth alone must keep every stencil value.
  gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  gl::Disable(GL_BLEND);

  // Opaque primitives, one call per shape for all its copies.
  gl::Enable(GL_DEPTH_TEST);
  gl::DepthFunc(GL_LESS);
  // The world is left-handed, so outside faces reach the screen clockwise.
  gl::FrontFace(GL_CW);
  gl::CullFace(GL_BACK);
  // The shapes with fog per vertex first, then the large pieces with fog per
  // pixel: mostly the ground, which the depth test then spares where the
  // shapes already stand on it.
  GLuint current = 0;
  GLint twoSided = -1;
  for (int pixelFog = 0; pixelFog < 2; ++pixelFog) {
    for (size_t s = 0; s < shapes_.size(); ++s) {
      Shape& sh = *shapes_[s];
      const auto& d = modelData_[s + (pixelFog ? kModelCount : 0)];
      if (d.empty()) continue;
      const GLuint program = meshPrograms_[pixelFog][sh.flatFaces ? 1 : 0];
      if (program != current) {
        current = program;
        useWithView(program, viewProj_);
        uniform3(program, "uEye", eye_);
        uniform3(program, "uSunDir", sunDir_);
        uniform3(program, "uSunColor", sunColor_);
        uniform3(program, "uSkyTop", skyTop_);
        uniform3(program, "uFogColor", skyHorizon_);
        gl::Uniform1f(gl::GetUniformLocation(program, "uFogDensity"), fogDensity_);
        twoSided = gl::GetUniformLocation(program, "uTwoSided");
      }
      if (sh.twoSided) gl::Disable(GL_CULL_FACE);
      else gl::Enable(GL_CULL_FACE);
      gl::Uniform1f(twoSided, sh.twoSided ? 1.0f : 0.0f);
      sh.copies.draw(d);
    }
  }
  gl::Disable(GL_CULL_FACE);

  // The sky after the opaque shapes: the depth test leaves it only the
  // pixels they did not cover, which saves most of its shading.
  gl::DepthFunc(GL_LEQUAL);
  gl::DepthMask(GL_FALSE);
  useWithView(skyProgram_, viewProj_);
  uniform3(skyProgram_, "uTop", skyTop_);
  uniform3(skyProgram_, "uHorizon", skyHorizon_);
  uniform3(skyProgram_, "uSunColor", sunColor_);
  uniform3(skyProgram_, "uSunDir", sunDir_);
  gl::BindVertexArray(skyVao_);
  gl::DrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(skyBands_.second), GL_UNSIGNED_SHORT,
                            reinterpret_cast<const void*>(skyBands_.first * sizeof(uint16_t)), 1);
  if (sunInView_) {
    gl::Enable(GL_BLEND);
    gl::BlendFunc(GL_ONE, GL_ONE);
    useWithView(sunProgram_, viewProj_);
    uniform3(sunProgram_, "uSunDir", sunDir_);
    uniform3(sunProgram_, "uSunRight", sunRight_);
    uniform3(sunProgram_, "uSunUp", sunUp_);
    uniform3(sunProgram_, "uSunColor", sunColor_);
    gl::BindVertexArray(sunVao_);
    gl::DrawArrays(GL_TRIANGLE_FAN, 0, 4);
    gl::Disable(GL_BLEND);
  }

  gl::DepthMask(GL_TRUE);
  gl::DepthFunc(GL_LESS);
  // The opaque picture goes to the rasteriser now: a software one draws it
  // while this thread hands over the rest of the frame and the UI.
  gl::Flush();

  // Blob shadows and particles blend over the opaque picture.
  gl::Enable(GL_BLEND);
  gl::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl::DepthMask(GL_FALSE);
  if (shadowCount_) {
    gl::Enable(GL_POLYGON_OFFSET_FILL);
    gl::PolygonOffset(-1, -2);
    useWithView(shadowProgram_, viewProj_);
    shadowQuads_.draw(shadowData_);
    gl::Disable(GL_POLYGON_OFFSET_FILL);
  }
  if (particleCount_) {
    useWithView(particleProgram_, viewProj_);
    uniform3(particleProgram_, "uCamRight", camRight_);
    uniform3(particleProgram_, "uCamUp", camUp_);
    uniform3(particleProgram_, "uEye", eye_);
    gl::Uniform1f(gl::GetUniformLocation(particleProgram_, "uFogDensity"), fogDensity_);
    uniform3(particleProgram_, "uFogColor", skyHorizon_);
    particleQuads_.draw(particleData_);
  }
  gl::DepthMask(GL_TRUE);
  gl::Disable(GL_DEPTH_TEST);
  gl::Disable(GL_BLEND);
  gl::BindVertexArray(0);
  gl::UseProgram(0);
  if (scaled) showScaledTarget();
}

// ---------------------------------------------------------------- the scene at a lower scale

bool Renderer::bindScaledTarget() {
  drawW_ = fbW_;
  drawH_ = fbH_;
  if (sceneScale_ >= 1) {
    dropScaledTarget();  // back at full: its memory is not kept for a maybe
    return false;
  }
  const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(fbW_) * sceneScale_)));
  const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(fbH_) * sceneScale_)));
  if (!sceneFbo_ || w != sceneW_ || h != sceneH_) {
    dropScaledTarget();
    gl::GenFramebuffers(1, &sceneFbo_);
    gl::GenTextures(1, &sceneColour_);
    gl::GenRenderbuffers(1, &sceneDepth_);
    gl::BindTexture(GL_TEXTURE_2D, sceneColour_);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl::BindTexture(GL_TEXTURE_2D, 0);
    gl::BindRenderbuffer(GL_RENDERBUFFER, sceneDepth_);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    gl::BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl::BindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColour_, 0);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, sceneDepth_);
    const bool complete = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      dropScaledTarget();
      return false;  // drawn at full scale
    }
    sceneW_ = w;
    sceneH_ = h;
  }
  gl::BindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
  drawW_ = w;
  drawH_ = h;
  return true;
}

void Renderer::showScaledTarget() {
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::Viewport(0, 0, fbW_, fbH_);
  gl::UseProgram(stretchProgram_);
  gl::ActiveTexture(GL_TEXTURE0);
  gl::BindTexture(GL_TEXTURE_2D, sceneColour_);
  gl::Uniform1i(gl::GetUniformLocation(stretchProgram_, "uScene"), 0);
  gl::BindVertexArray(stretchVao_);
  gl::DrawArrays(GL_TRIANGLES, 0, 3);
  gl::BindVertexArray(0);
  gl::BindTexture(GL_TEXTURE_2D, 0);
  gl::UseProgram(0);
}

void Renderer::dropScaledTarget() {
  if (sceneFbo_) gl::DeleteFramebuffers(1, &sceneFbo_);
  if (sceneColour_) gl::DeleteTextures(1, &sceneColour_);
  if (sceneDepth_) gl::DeleteRenderbuffers(1, &sceneDepth_);
  sceneFbo_ = sceneColour_ = sceneDepth_ = 0;
  sceneW_ = sceneH_ = 0;
}

}  // namespace farm
