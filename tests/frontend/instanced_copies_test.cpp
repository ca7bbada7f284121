// How the web build lays out a shape's copies for one plain draw: each
// copy's vertices with its values beside each, and its triangles numbered
// after the copies before it. A slip here garbles every mesh, shadow and
// particle in the browser and nowhere else.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/gl_api.h"

using namespace farm;

TEST(InstancedCopies, EveryVertexOfACopyCarriesThatCopysValues) {
  // A triangle of three two-float vertices; copies of three values each,
  // the last copy cut short (left out).
  const std::vector<float> shape = {0, 1, 10, 11, 20, 21};
  const std::vector<float> values = {100, 101, 102, 200, 201, 202, 300};
  std::vector<float> out = {-1};  // whatever was there goes
  gl::writeCopies(shape, 2, values, 3, out);
  const std::vector<float> expected = {0,  1,  100, 101, 102, 10, 11, 100, 101, 102, 20, 21, 100, 101, 102,
                                       0,  1,  200, 201, 202, 10, 11, 200, 201, 202, 20, 21, 200, 201, 202};
  EXPECT_EQ(out, expected);

  gl::writeCopies(shape, 2, {}, 3, out);
  EXPECT_TRUE(out.empty()) << "no copies, nothing to draw";
}

TEST(InstancedCopies, EachCopysTrianglesNumberItsOwnVertices) {
  // A quad of four vertices as two triangles, three copies.
  const std::vector<std::uint16_t> quad = {0, 1, 2, 0, 2, 3};
  std::vector<GLuint> out;
  gl::writeCopyTriangles(quad, 4, 3, out);
  const std::vector<GLuint> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
  EXPECT_EQ(out, expected);

  // Past what 16-bit indices reach: a sphere's 187 vertices, 400 copies.
  std::vector<std::uint16_t> last = {186};
  gl::writeCopyTriangles(last, 187, 400, out);
  ASSERT_EQ(out.size(), 400u);
  EXPECT_EQ(out.back(), 399u * 187 + 186);
}
