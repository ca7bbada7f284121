// How the UI back end splits a draw command into runs: every triangle is
// drawn once, in order, never with a cheaper fill than it needs, and a
// cheaper fill only where it covers enough pixels to pay for the change.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/ui_renderer.h"

namespace farm {
namespace {

const ImVec2 kWhite{0.01f, 0.02f};  // the atlas's white texel
const UiFillCosts kCosts{{0.35f, 0.45f, 1.0f}, 1000};

// A square of side `side` pixels drawn as two triangles.
struct Quad {
  UiFill fill;
  float side;
};

struct Mesh {
  std::vector<ImDrawVert> vtx;
  std::vector<ImDrawIdx> idx;
};

Mesh meshOf(const std::vector<Quad>& quads) {
  Mesh m;
  float x = 0;
  for (const Quad& q : quads) {
    const ImVec2 uv = q.fill == UiFill::Textured ? ImVec2(0.5f, 0.5f) : kWhite;
    const ImU32 col = q.fill == UiFill::Opaque ? IM_COL32(200, 100, 50, 255) : IM_COL32(200, 100, 50, 128);
    const auto base = static_cast<ImDrawIdx>(m.vtx.size());
    for (ImVec2 p : {ImVec2(x, 0), ImVec2(x + q.side, 0), ImVec2(x + q.side, q.side), ImVec2(x, q.side)})
      m.vtx.push_back({p, uv, col});
    for (int i : {0, 1, 2, 0, 2, 3}) m.idx.push_back(static_cast<ImDrawIdx>(base + i));
    x += q.side;
  }
  return m;
}

std::vector<UiFill> fillsOf(const std::vector<UiRun>& runs) {
  std::vector<UiFill> fills;
  for (const UiRun& r : runs) fills.push_back(r.fill);
  return fills;
}

TEST(UiRuns, EachTriangleOnceInOrderWithAFillThatDrawsItRight) {
  using F = UiFill;
  struct Case {
    const char* what;
    std::vector<Quad> quads;
    float pixelScale;
    std::vector<UiFill> want;
  };
  const Case cases[] = {
      {"a panel between labels goes untextured", {{F::Textured, 20}, {F::Plain, 200}, {F::Textured, 20}}, 1,
       {F::Textured, F::Plain, F::Textured}},
      {"a speck between labels is not worth two changes", {{F::Textured, 20}, {F::Plain, 10}, {F::Textured, 20}}, 1,
       {F::Textured}},
      {"the same speck on a dense screen covers enough pixels", {{F::Textured, 20}, {F::Plain, 10}, {F::Textured, 20}},
       12, {F::Textured, F::Plain, F::Textured}},
      {"an opaque button face is drawn without blending", {{F::Plain, 200}, {F::Opaque, 300}, {F::Textured, 20}}, 1,
       {F::Plain, F::Opaque, F::Textured}},
      {"a small opaque patch blends with the panel around it", {{F::Plain, 200}, {F::Opaque, 20}, {F::Plain, 200}}, 1,
       {F::Plain}},
      {"text alone stays one run", {{F::Textured, 20}, {F::Textured, 30}}, 1, {F::Textured}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Mesh m = meshOf(c.quads);
    const auto count = static_cast<unsigned>(m.idx.size());
    const std::vector<UiRun> runs = planUiRuns(m.vtx.data(), m.idx.data(), count, kWhite, c.pixelScale, kCosts);
    EXPECT_EQ(fillsOf(runs), c.want);
    // Contiguous, in order, every index once.
    unsigned next = 0;
    for (const UiRun& r : runs) {
      EXPECT_EQ(r.first, next);
      EXPECT_GT(r.count, 0u);
      next += r.count;
    }
    EXPECT_EQ(next, count);
    // A quad is never drawn with a cheaper fill than its own.
    for (const UiRun& r : runs)
      for (unsigned i = r.first; i < r.first + r.count; i += 3)
        EXPECT_GE(static_cast<int>(r.fill), static_cast<int>(c.quads[i / 6].fill)) << "triangle " << i / 3;
  }
}

TEST(UiRuns, ATriangleWithOneCornerOffTheWhiteTexelIsStillTextured) {
  // Only a triangle whose three corners all sample the white texel may skip
  // the atlas: the quad's first triangle has a corner elsewhere, its second none.
  Mesh m = meshOf({{UiFill::Plain, 300}});
  m.vtx[1].uv = ImVec2(0.3f, 0.02f);
  const std::vector<UiRun> runs = planUiRuns(m.vtx.data(), m.idx.data(), 6, kWhite, 1, kCosts);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].fill, UiFill::Textured);
  EXPECT_EQ(runs[0].count, 3u);
  EXPECT_EQ(runs[1].fill, UiFill::Plain);
}

TEST(UiRuns, NothingToDrawGivesNoRuns) {
  EXPECT_TRUE(planUiRuns(nullptr, nullptr, 0, kWhite, 1, kCosts).empty());
}

}  // namespace
}  // namespace farm
