// Draws the UI's draw lists (the painter's, through ImGui) with OpenGL, the
// same picture as ImGui's own OpenGL back end at a smaller cost under a
// software rasteriser: a run of triangles that samples nothing but the
// atlas's white texel (panels, buttons, shapes) skips the texture lookup,
// and an opaque one skips blending too. Runs are planned per draw command,
// in drawing order, so every pixel comes out as the stock back end draws it.
#pragma once
#include <string>
#include <vector>

#include <imgui.h>

#include "frontend/gl_api.h"

namespace farm {

// How a run of triangles is drawn. Each can stand in for the ones before
// it: an opaque plain triangle drawn blended, or a plain one through the
// atlas's white texel, gives the same pixels.
enum class UiFill : unsigned char {
  Opaque,    // untextured, every vertex fully opaque: no blending
  Plain,     // untextured, blended
  Textured,  // atlas lookup, blended (text, icons)
};

// A run of a draw command's indices drawn one way.
struct UiRun {
  unsigned first = 0;  // index offset within the command's indices
  unsigned count = 0;  // indices (three a triangle)
  UiFill fill = UiFill::Textured;
};

// What drawing costs, in units of one textured pixel: a pixel of each fill,
// and changing fills between runs (a program or blend switch and one more
// draw call). From instruction counts of the level HUD drawn by llvmpipe:
// below a thousand pixels a change saves nothing.
struct UiFillCosts {
  float pixel[3] = {0.35f, 0.45f, 1.0f};  // Opaque, Plain, Textured
  float change = 1000;
};

// The least-cost runs for `count` indices of `idx` into `vtx`: the fewest
// fill changes worth their saving, each triangle drawn with its own fill or
// a more general one. `pixelScale` turns vertex units into pixels (the
// framebuffer scale); `whiteUv` is the atlas's white texel.
std::vector<UiRun> planUiRuns(const ImDrawVert* vtx, const ImDrawIdx* idx, unsigned count, ImVec2 whiteUv,
                              float pixelScale, const UiFillCosts& costs = {});

class UiRenderer {
 public:
  // Builds the programs and uploads the font atlas (build it first); false
  // with a reason when a program does not compile.
  bool init(ImGuiIO& io, std::string& error);
  // Uploads the font atlas again, rebuilt at another density.
  void uploadAtlas(ImGuiIO& io);
  // Draws a frame's lists over what is in the framebuffer; leaves the
  // state it touches (blending, depth, culling, scissor, bindings) as it found it.
  void draw(const ImDrawData* data);
  void shutdown();

 private:
  struct Program {
    GLuint id = 0;
    GLint proj = -1;
  };
  void setAttributes(unsigned vertexOffset);
  Program programs_[2];  // plain, textured
  GLuint vao_ = 0, vbo_ = 0, ibo_ = 0, atlas_ = 0;
  ImVec2 whiteUv_{};
  UiFillCosts costs_;
  std::vector<UiRun> runs_;
};

}  // namespace farm
