/*
 * Loads the OpenGL functions at run time, builds shader programs and draws many copies of one
 * indexed shape in a single call. load has to succeed before any GL call here, since those calls
 * go through the pointers it fills. InstancedShape has two paths chosen at build time: with
 * FARM_GLES each frame writes every copy's vertices out in full, otherwise only the per-copy
 * values are uploaded and GL repeats the shape. Both give the attributes the same locations, so a
 * shader's inputs are the same for either path.
 */
#include "frontend/gl_api.h"

#include <SDL.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace farm::gl {

#define FARM_GL_DEFINE(type, name) type name = nullptr;
// Defines one pointer per entry of the list, null until load() fills it.
FARM_GL_FUNCTIONS(FARM_GL_DEFINE)
#undef FARM_GL_DEFINE

bool load(std::string& missing) {
// Stops at the first function not found and names it in `missing`; the entries after it are not
// looked up.
#define FARM_GL_LOAD(type, name)                                            \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));         \
  if (!name) {                                                              \
    missing = "gl" #name;                                                   \
    return false;                                                           \
  }
  FARM_GL_FUNCTIONS(FARM_GL_LOAD)
#undef FARM_GL_LOAD
  return true;
}

namespace {

// Desktop GL 3.3 core; the web build's WebGL2 takes OpenGL ES 3.0 shaders,
// whose bodies declare their own default float precision.
#ifdef FARM_GLES
const char* kVersionLine = "#version 300 es\n";
#else
const char* kVersionLine = "#version 330 core\n";
#endif

// On success the caller owns the shader; on failure it is deleted here, `error` holds the log and
// the result is 0.
GLuint compile(GLenum kind, const char* body, std::string& error) {
  GLuint s = CreateShader(kind);
  // GLSL wants the version line ahead of all other code, so it goes in as a first string and the
  // bodies must not carry their own.
  const char* parts[2] = {kVersionLine, body};
  ShaderSource(s, 2, parts, nullptr);
  CompileShader(s);
  GLint ok = 0;
  GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    GetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // GL's length includes the closing zero. At least one zeroed char is kept, so an absent log
    // still reads as an empty string.
    std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1));
    GetShaderInfoLog(s, len, nullptr, log.data());
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log.data();
    DeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

GLuint buildProgram(const char* vertexBody, const char* fragmentBody, std::string& error) {
  GLuint vs = compile(GL_VERTEX_SHADER, vertexBody, error);
  if (!vs) return 0;
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentBody, error);
  if (!fs) {
    // The vertex shader had compiled, so it would leak if only the fragment shader's failure were
    // handled.
    DeleteShader(vs);
    return 0;
  }
  GLuint p = CreateProgram();
  AttachShader(p, vs);
  AttachShader(p, fs);
  LinkProgram(p);
  // GL only marks an attached shader for deletion and frees it along with the program, so this can
  // come before the link check.
  DeleteShader(vs);
  DeleteShader(fs);
  GLint ok = 0;
  GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    GetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1));
    GetProgramInfoLog(p, len, nullptr, log.data());
    error = std::string("link: ") + log.data();
    DeleteProgram(p);
    return 0;
  }
  return p;
}

// ---------------------------------------------------------------- instanced shapes

namespace {

// Float attributes at locations first, first + 1, ... packed in a buffer of
// `stride` floats per element, from float `offset` on.
void pointAttribs(GLuint first, std::initializer_list<GLint> sizes, size_t stride, size_t offset, GLuint divisor) {
  // The caller must have the vertex array and the source buffer bound, because each pointer call
  // records both. Sizes {3, 2} with a stride of 5 floats give byte offsets 0 and 12 and a byte
  // stride of 20.
  GLuint loc = first;
  for (GLint n : sizes) {
    EnableVertexAttribArray(loc);
    VertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride * sizeof(float)),
                        reinterpret_cast<const void*>(offset * sizeof(float)));
    // Divisor 0 steps the attribute per vertex, 1 per instance.
    VertexAttribDivisor(loc, divisor);
    offset += static_cast<size_t>(n);
    ++loc;
  }
}

}  // namespace

// Writes each copy's vertices in turn, every vertex followed by its copy's values. Four vertices
// of 3 floats and two copies of 5 floats give 2 * 4 * 8 = 64 floats. A zero float count on either
// side gives an empty result.
void writeCopies(std::span<const float> vertices, size_t vertexFloats, std::span<const float> instances,
                 size_t instanceFloats, std::vector<float>& out) {
  const size_t shapeVertices = vertexFloats ? vertices.size() / vertexFloats : 0;
  const size_t copies = instanceFloats ? instances.size() / instanceFloats : 0;
  // Sized in full before data() is taken, since the loop writes through a raw pointer and a later
  // resize could move the store.
  out.resize(copies * shapeVertices * (vertexFloats + instanceFloats));
  float* at = out.data();
  for (size_t c = 0; c < copies; ++c) {
    const float* values = instances.data() + c * instanceFloats;
    for (size_t v = 0; v < shapeVertices; ++v) {
      at = std::copy_n(vertices.data() + v * vertexFloats, vertexFloats, at);
      at = std::copy_n(values, instanceFloats, at);
    }
  }
}

void writeCopyTriangles(std::span<const std::uint16_t> triangles, size_t shapeVertices, size_t copies,
                        std::vector<GLuint>& out) {
  out.clear();
  out.reserve(copies * triangles.size());
  // Each copy's vertices start shapeVertices after the last one's: with 4 per shape, index 2 of
  // copy 3 becomes 14. The sums can pass 65535, hence the wider type.
  for (size_t c = 0; c < copies; ++c)
    for (std::uint16_t i : triangles) out.push_back(static_cast<GLuint>(c * shapeVertices + i));
}

void InstancedShape::create(std::span<const float> vertices, std::span<const std::uint16_t> triangles,
                            std::initializer_list<GLint> vertexAttribs, std::initializer_list<GLint> instanceAttribs) {
  vertexFloats_ = static_cast<size_t>(std::accumulate(vertexAttribs.begin(), vertexAttribs.end(), 0));
  instanceFloats_ = static_cast<size_t>(std::accumulate(instanceAttribs.begin(), instanceAttribs.end(), 0));
  indexCount_ = static_cast<GLsizei>(triangles.size());
  // Per-copy attributes follow straight after the vertex ones: with two of those, they start at
  // location 2.
  const auto firstInstanceAttrib = static_cast<GLuint>(vertexAttribs.size());
  GenVertexArrays(1, &vao_);
  BindVertexArray(vao_);
  GenBuffers(1, &vbo_);
  GenBuffers(1, &ibo_);
  // The vertex array remembers its index buffer, so this must come after it is bound; draw() then
  // needs to bind only the array.
  BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
#ifdef FARM_GLES
  // One buffer of every copy's vertices, each followed by its copy's values.
  vertices_.assign(vertices.begin(), vertices.end());
  triangles_.assign(triangles.begin(), triangles.end());
  BindBuffer(GL_ARRAY_BUFFER, vbo_);
  const size_t stride = vertexFloats_ + instanceFloats_;
  pointAttribs(0, vertexAttribs, stride, 0, 0);
  // Divisor 0 here too, as the copy's values are repeated in each of its vertices.
  pointAttribs(firstInstanceAttrib, instanceAttribs, stride, vertexFloats_, 0);
#else
  BindBuffer(GL_ARRAY_BUFFER, vbo_);
  BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size_bytes()), vertices.data(), GL_STATIC_DRAW);
  pointAttribs(0, vertexAttribs, vertexFloats_, 0, 0);
  BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size_bytes()), triangles.data(),
             GL_STATIC_DRAW);
  GenBuffers(1, &instVbo_);
  // The vertex attributes keep reading vbo_, which their pointer calls recorded, so binding
  // another buffer now does not disturb them. draw() gives this one its store.
  BindBuffer(GL_ARRAY_BUFFER, instVbo_);
  pointAttribs(firstInstanceAttrib, instanceAttribs, instanceFloats_, 0, 1);
#endif
  // Unbound so that later index buffer binds elsewhere do not change this shape.
  BindVertexArray(0);
}

void InstancedShape::destroy() {
  // A shape never created, or already destroyed, has no vertex array and is left alone.
  if (!vao_) return;
  GLuint bufs[3] = {vbo_, ibo_, instVbo_};
  DeleteBuffers(instVbo_ ? 3 : 2, bufs);
  DeleteVertexArrays(1, &vao_);
  vao_ = vbo_ = ibo_ = instVbo_ = 0;
  capacity_ = 0;
#ifdef FARM_GLES
  // A shape created again starts with an empty index buffer; a stale count would make draw() skip
  // filling it.
  indexedCopies_ = 0;
#endif
}

#ifdef FARM_GLES

void InstancedShape::draw(const std::vector<float>& instances) {
  const size_t n = instanceFloats_ ? instances.size() / instanceFloats_ : 0;
  if (!vao_ || !n) return;
  writeCopies(vertices_, vertexFloats_, instances, instanceFloats_, copies_);
  BindVertexArray(vao_);
  BindBuffer(GL_ARRAY_BUFFER, vbo_);
  // A fresh store with this frame's data in one call: WebGL fills a store
  // made without data with zeros first.
  BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(copies_.size() * sizeof(float)), copies_.data(),
             GL_STREAM_DRAW);
  // The indices depend only on the number of copies, so they are rebuilt just when it outgrows
  // them: 10 copies reserve 16, 20 reserve 30.
  if (n > indexedCopies_) {
    // Kept for as many copies as the frames to come are likely to show.
    indexedCopies_ = std::max(n * 3 / 2, size_t{16});
    std::vector<GLuint> idx;
    writeCopyTriangles(triangles_, vertices_.size() / vertexFloats_, indexedCopies_, idx);
    BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(GLuint)), idx.data(),
               GL_STATIC_DRAW);
  }
  // Draws the indices of the first n copies only, as the buffer may hold more.
  DrawElements(GL_TRIANGLES, static_cast<GLsizei>(n) * indexCount_, GL_UNSIGNED_INT, nullptr);
}

#else

void InstancedShape::draw(const std::vector<float>& instances) {
  const size_t n = instanceFloats_ ? instances.size() / instanceFloats_ : 0;
  if (!vao_ || !n) return;
  BindVertexArray(vao_);
  BindBuffer(GL_ARRAY_BUFFER, instVbo_);
  const size_t bytes = instances.size() * sizeof(float);
  // Grows to half as much again, with 4096 bytes as the least: 6000 bytes needed reserves 9000. It
  // does not shrink before destroy().
  if (bytes > capacity_) capacity_ = std::max<size_t>(bytes * 3 / 2, 4096);
  // A fresh store each frame, so the driver need not wait for the last
  // frame's draw to finish with the old one.
  BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
  BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
  // The indices were uploaded as 16-bit values, and the null pointer means offset 0 in the bound
  // index buffer.
  DrawElementsInstanced(GL_TRIANGLES, indexCount_, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(n));
}

#endif

}  // namespace farm::gl
