/*
 * Turns ImGui's draw data into OpenGL calls, using a costlier pixel path only where it pays.
 * planUiRuns cuts a command's triangles into runs that need blending and the atlas, blending
 * alone, or neither, and draw picks the program and blend state for each run. The plan rests on
 * the white texel that uploadAtlas records along with the texture id, so init has to succeed
 * before draw has anything to do. Triangles keep their submitted order throughout, because later
 * ones paint over earlier ones.
 */
#include "frontend/ui_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

// Sections: planning | programs and atlas | drawing

namespace farm {

// ---------------------------------------------------------------- planning

namespace {

// Exact float comparison works because ImGui copies the white texel's coordinates unchanged into
// the vertices of solid shapes. One vertex elsewhere makes the triangle Textured, and one
// translucent corner makes it Plain, since the colour is blended between corners.
UiFill fillOf(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c, ImVec2 white) {
  auto plain = [&](const ImDrawVert& v) { return v.uv.x == white.x && v.uv.y == white.y; };
  if (!plain(a) || !plain(b) || !plain(c)) return UiFill::Textured;
  auto opaque = [](const ImDrawVert& v) { return ((v.col >> IM_COL32_A_SHIFT) & 0xFF) == 0xFF; };
  return opaque(a) && opaque(b) && opaque(c) ? UiFill::Opaque : UiFill::Plain;
}

// Half the cross product of two edges; fabs because triangles may wind either way. Clipping is not
// taken off, so this is an estimate for costing only.
float areaOf(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c) {
  return 0.5f * std::fabs((b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) - (c.pos.x - a.pos.x) * (b.pos.y - a.pos.y));
}

// Consecutive triangles of one fill, with the pixels they cover.
struct Stretch {
  // Both count indices, not triangles, so count is a multiple of 3.
  unsigned first, count;
  UiFill fill;
  float area;
};

}  // namespace

// Finds the cheapest plan by dynamic programming: a forward pass keeps the best cost of ending in
// each fill, then a backward pass reads off the choices. The runs cover every whole triangle once
// and in order, and their first index is relative to idx. Fewer than 3 indices give no runs.
std::vector<UiRun> planUiRuns(const ImDrawVert* vtx, const ImDrawIdx* idx, unsigned count, ImVec2 whiteUv,
                              float pixelScale, const UiFillCosts& costs) {
  std::vector<Stretch> stretches;
  // Squared because it scales an area: at a scale of 3, a triangle of 50 square units covers 450
  // pixels.
  const float toPixels = pixelScale * pixelScale;
  for (unsigned i = 0; i + 2 < count; i += 3) {
    const ImDrawVert &a = vtx[idx[i]], &b = vtx[idx[i + 1]], &c = vtx[idx[i + 2]];
    const UiFill f = fillOf(a, b, c, whiteUv);
    const float area = areaOf(a, b, c) * toPixels;
    if (!stretches.empty() && stretches.back().fill == f) {
      stretches.back().count += 3;
      stretches.back().area += area;
    } else {
      stretches.push_back({i, 3, f, area});
    }
  }
  if (stretches.empty()) return {};

  // Cheapest way to draw the stretches so far, ending in each fill; a
  // stretch may take a more general fill than its own to save a change.
  constexpr int kFills = 3;
  // Infinity plus any finite cost stays infinite and fails the comparison below, so a forbidden
  // fill is never picked as a predecessor.
  constexpr float kNever = std::numeric_limits<float>::infinity();
  std::vector<std::array<signed char, kFills>> from(stretches.size());
  std::array<float, kFills> best{};
  for (size_t s = 0; s < stretches.size(); ++s) {
    std::array<float, kFills> next{};
    for (int f = 0; f < kFills; ++f) {
      from[s][f] = -1;
      // Relies on UiFill's values rising from least to most general. A stretch may move up, as
      // blending an opaque colour or sampling the white texel leaves it unchanged, but moving down
      // would lose its transparency or its glyphs.
      if (f < static_cast<int>(stretches[s].fill)) {
        next[f] = kNever;
        continue;
      }
      float before = 0;
      if (s > 0) {
        before = kNever;
        for (int p = 0; p < kFills; ++p) {
          // With a change cost of 1000 and pixel costs of 1, 2 and 3, take 400 opaque pixels
          // between two large textured stretches. Drawn as Opaque they cost 400 plus two changes,
          // 2400; as Textured they cost 1200, so all three become one run. At a change cost of 300
          // it is 1000 against 1200, and they split.
          float c = best[p] + (p == f ? 0 : costs.change);
          if (c < before) {
            before = c;
            from[s][f] = static_cast<signed char>(p);
          }
        }
      }
      next[f] = before + stretches[s].area * costs.pixel[f];
    }
    best = next;
  }
  int f = static_cast<int>(std::min_element(best.begin(), best.end()) - best.begin());
  std::vector<int> chosen(stretches.size());
  // Each step reads the fill that the stretch before must have for this one's cost to hold. At the
  // first stretch that is -1, which is never used because the loop ends there.
  for (size_t s = stretches.size(); s-- > 0;) {
    chosen[s] = f;
    f = from[s][f];
  }

  std::vector<UiRun> runs;
  for (size_t s = 0; s < stretches.size(); ++s) {
    const auto fill = static_cast<UiFill>(chosen[s]);
    // Stretches lie end to end in the index buffer, so adding the count is enough to extend a run.
    if (!runs.empty() && runs.back().fill == fill) runs.back().count += stretches[s].count;
    else runs.push_back({stretches[s].first, stretches[s].count, fill});
  }
  return runs;
}

// ---------------------------------------------------------------- programs and atlas

namespace {

// The UI lies flat on the screen (w is 1 at every corner), so blending its
// inputs for perspective changes nothing but costs a software rasteriser a
// step at every pixel. GLSL ES has no word for that and keeps the usual blend.
const char* kScreenLinear = R"(
#ifdef GL_ES
#define SCREEN_LINEAR
#else
#define SCREEN_LINEAR noperspective
#endif
)";

// The stock back end's projection and colour maths, so that every vertex
// lands on the same pixels and every colour comes out the same.
const char* kVertex = R"(
uniform mat4 uProj;
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
SCREEN_LINEAR out vec2 vUv;
SCREEN_LINEAR out vec4 vColour;
void main() {
  vUv = aUv;
  vColour = aColour;
  gl_Position = uProj * vec4(aPos, 0.0, 1.0);
}
)";

const char* kPlainFragment = R"(
precision mediump float;
SCREEN_LINEAR in vec2 vUv;
SCREEN_LINEAR in vec4 vColour;
out vec4 outColour;
void main() { outColour = vColour; }
)";

// Only alpha is scaled, by the red channel, the one the atlas has. At the white texel the factor
// is 1, which gives the plain program's result.
const char* kTexturedFragment = R"(
precision mediump float;
uniform sampler2D uAtlas;
SCREEN_LINEAR in vec2 vUv;
SCREEN_LINEAR in vec4 vColour;
out vec4 outColour;
void main() { outColour = vec4(vColour.rgb, vColour.a * texture(uAtlas, vUv).r); }
)";

}  // namespace

// Needs a current OpenGL context and the fonts already added to io. On failure, error names the
// program that did not build and everything made so far is released, so draw returns at once.
bool UiRenderer::init(ImGuiIO& io, std::string& error) {
  const char* fragments[2] = {kPlainFragment, kTexturedFragment};
  const std::string head = kScreenLinear;
  for (int i = 0; i < 2; ++i) {
    programs_[i].id = gl::buildProgram((head + kVertex).c_str(), (head + fragments[i]).c_str(), error);
    if (!programs_[i].id) {
      error = std::string(i ? "textured" : "plain") + " UI program: " + error;
      shutdown();
      return false;
    }
    programs_[i].proj = gl::GetUniformLocation(programs_[i].id, "uProj");
  }
  gl::UseProgram(programs_[1].id);
  // A sampler's unit is stored in its program, so setting it once lasts; draw binds its textures
  // to unit 0 to match.
  gl::Uniform1i(gl::GetUniformLocation(programs_[1].id, "uAtlas"), 0);
  gl::UseProgram(0);

  gl::GenVertexArrays(1, &vao_);
  gl::GenBuffers(1, &vbo_);
  gl::GenBuffers(1, &ibo_);

  uploadAtlas(io);
  io.BackendRendererName = "farm_ui_renderer";
  // Lets ImGui emit commands with a vertex offset, which setAttributes applies, so 16-bit indices
  // can serve larger lists.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  return true;
}

// The atlas holds white glyphs, so one channel of coverage says all of it
// (the colour is the vertex's): a quarter of the bytes to upload and keep.
void UiRenderer::uploadAtlas(ImGuiIO& io) {
  // The pixels stay owned by the font atlas and are not freed here.
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  // A repeated call keeps the texture's name and replaces its image.
  if (!atlas_) gl::GenTextures(1, &atlas_);
  gl::BindTexture(GL_TEXTURE_2D, atlas_);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows are packed with no padding; at the default alignment of 4, a width not divisible by 4
  // would be read skewed.
  gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  gl::BindTexture(GL_TEXTURE_2D, 0);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(atlas_)));
  whiteUv_ = io.Fonts->TexUvWhitePixel;
}

// Zeroing each name makes a second call do nothing and stops draw at its first check.
void UiRenderer::shutdown() {
  for (Program& p : programs_) {
    if (p.id) gl::DeleteProgram(p.id);
    p = {};
  }
  if (vao_) gl::DeleteVertexArrays(1, &vao_);
  if (vbo_) gl::DeleteBuffers(1, &vbo_);
  if (ibo_) gl::DeleteBuffers(1, &ibo_);
  if (atlas_) gl::DeleteTextures(1, &atlas_);
  vao_ = vbo_ = ibo_ = atlas_ = 0;
}

// ---------------------------------------------------------------- drawing

void UiRenderer::setAttributes(unsigned vertexOffset) {
  // A list past 64K vertices starts its later commands at an offset; the
  // attributes move there, which OpenGL ES 3.0 can do (it has no base vertex).
  const auto base = static_cast<uintptr_t>(vertexOffset) * sizeof(ImDrawVert);
  // With a buffer bound, the pointer argument is a byte offset into it. With ImGui's default
  // 20-byte vertex, offset 1000 puts uv at 20000 + 8.
  const auto at = [&](size_t field) { return reinterpret_cast<const void*>(base + field); };
  gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), at(offsetof(ImDrawVert, pos)));
  gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), at(offsetof(ImDrawVert, uv)));
  gl::VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), at(offsetof(ImDrawVert, col)));
}

void UiRenderer::draw(const ImDrawData* data) {
  if (!data || data->CmdListsCount == 0 || !programs_[0].id) return;
  const int fbW = static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x);
  const int fbH = static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y);
  // Also keeps the projection below from dividing by zero.
  if (fbW <= 0 || fbH <= 0) return;
  const GLboolean wasBlend = gl::IsEnabled(GL_BLEND), wasDepth = gl::IsEnabled(GL_DEPTH_TEST),
                  wasCull = gl::IsEnabled(GL_CULL_FACE), wasScissor = gl::IsEnabled(GL_SCISSOR_TEST);
  GLint was[4] = {};  // program, vertex array, array buffer, texture
  const GLenum bindings[4] = {GL_CURRENT_PROGRAM, GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING,
                              GL_TEXTURE_BINDING_2D};
  for (int i = 0; i < 4; ++i) gl::GetIntegerv(bindings[i], &was[i]);
  gl::Disable(GL_CULL_FACE);
  gl::Disable(GL_DEPTH_TEST);
  gl::Enable(GL_SCISSOR_TEST);
  gl::BlendEquation(GL_FUNC_ADD);
  // Alpha has its own source factor so that an opaque target stays opaque: half-transparent over 1
  // gives 0.5 + 0.5 = 1, where the colour factors would give 0.75.
  gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl::Viewport(0, 0, fbW, fbH);

  const float l = data->DisplayPos.x, r = l + data->DisplaySize.x;
  const float t = data->DisplayPos.y, b = t + data->DisplaySize.y;
  // Column by column, with y flipped: on a display 400 wide at the origin, x 0 maps to -1 and x
  // 400 to 1, while the top edge maps to 1.
  const float proj[16] = {2.0f / (r - l), 0, 0, 0, 0, 2.0f / (t - b), 0, 0, 0, 0, -1, 0,
                          (r + l) / (l - r), (t + b) / (b - t), 0, 1};
  for (const Program& p : programs_) {
    gl::UseProgram(p.id);
    gl::UniformMatrix4fv(p.proj, 1, GL_FALSE, proj);
  }
  gl::ActiveTexture(GL_TEXTURE0);
  gl::BindVertexArray(vao_);
  gl::BindBuffer(GL_ARRAY_BUFFER, vbo_);
  // This binding belongs to the vertex array, so it must follow BindVertexArray, and restoring the
  // caller's vertex array brings back its index buffer.
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  for (GLuint a = 0; a < 3; ++a) gl::EnableVertexAttribArray(a);

  const ImVec2 clipOff = data->DisplayPos, clipScale = data->FramebufferScale;
  const float pixelScale = std::max(clipScale.x, clipScale.y);
  int program = -1, blending = -1;  // not set yet
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    // Orphaned each frame: the rasteriser may still read last frame's copy.
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size) * sizeof(ImDrawVert),
                   list->VtxBuffer.Data, GL_STREAM_DRAW);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->IdxBuffer.Size) * sizeof(ImDrawIdx),
                   list->IdxBuffer.Data, GL_STREAM_DRAW);
    // Matches no real offset, so a list's first drawn command sets the attributes even at offset
    // 0.
    unsigned attributesAt = std::numeric_limits<unsigned>::max();
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) {
        // ResetRenderState is a marker value, not a function that can be called.
        if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
        continue;
      }
      const ImVec2 lo((cmd.ClipRect.x - clipOff.x) * clipScale.x, (cmd.ClipRect.y - clipOff.y) * clipScale.y);
      const ImVec2 hi((cmd.ClipRect.z - clipOff.x) * clipScale.x, (cmd.ClipRect.w - clipOff.y) * clipScale.y);
      if (hi.x <= lo.x || hi.y <= lo.y || cmd.ElemCount == 0) continue;
      // OpenGL measures the scissor box from the bottom: at height 1200 and scale 2, a clip from y
      // 100 to 300 becomes 200 to 600, so the box starts at 1200 - 600 = 600 and is 400 high.
      gl::Scissor(static_cast<int>(lo.x), static_cast<int>(static_cast<float>(fbH) - hi.y),
                  static_cast<int>(hi.x - lo.x), static_cast<int>(hi.y - lo.y));
      if (cmd.VtxOffset != attributesAt) {
        setAttributes(cmd.VtxOffset);
        attributesAt = cmd.VtxOffset;
      }
      const auto texture = static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID()));
      gl::BindTexture(GL_TEXTURE_2D, texture);
      // Only the atlas has a white texel to plan around; another texture is drawn as is.
      runs_.clear();
      if (texture == atlas_)
        runs_ = planUiRuns(list->VtxBuffer.Data + cmd.VtxOffset, list->IdxBuffer.Data + cmd.IdxOffset,
                           cmd.ElemCount, whiteUv_, pixelScale, costs_);
      else
        runs_.push_back({0, cmd.ElemCount, UiFill::Textured});
      for (const UiRun& run : runs_) {
        const int want = run.fill == UiFill::Textured ? 1 : 0;
        if (want != program) gl::UseProgram(programs_[want].id);
        program = want;
        const int blend = run.fill != UiFill::Opaque ? 1 : 0;
        if (blend != blending) (blend ? gl::Enable : gl::Disable)(GL_BLEND);
        blending = blend;
        // The run starts relative to its command, so both offsets add before scaling to bytes: 300
        // + 12 two-byte indices start at byte 624.
        gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.count),
                         sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                         reinterpret_cast<const void*>(static_cast<uintptr_t>(cmd.IdxOffset + run.first) *
                                                       sizeof(ImDrawIdx)));
      }
    }
  }

  gl::UseProgram(static_cast<GLuint>(was[0]));
  gl::BindVertexArray(static_cast<GLuint>(was[1]));
  gl::BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(was[2]));
  gl::BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(was[3]));
  (wasBlend ? gl::Enable : gl::Disable)(GL_BLEND);
  (wasDepth ? gl::Enable : gl::Disable)(GL_DEPTH_TEST);
  (wasCull ? gl::Enable : gl::Disable)(GL_CULL_FACE);
  (wasScissor ? gl::Enable : gl::Disable)(GL_SCISSOR_TEST);
}

}  // namespace farm
