// The few OpenGL 3.3 core entry points the renderer uses, loaded through
// SDL_GL_GetProcAddress once a context exists. Everything used here is also
// in OpenGL ES 3.0, so the renderer ports to phones unchanged.
#pragma once
#include <GL/glcorearb.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace farm::gl {

#define FARM_GL_FUNCTIONS(X)                                          \
  X(PFNGLGETSTRINGPROC, GetString)                                    \
  X(PFNGLGETERRORPROC, GetError)                                      \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                \
  X(PFNGLVIEWPORTPROC, Viewport)                                      \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                  \
  X(PFNGLCLEARPROC, Clear)                                            \
  X(PFNGLENABLEPROC, Enable)                                          \
  X(PFNGLDISABLEPROC, Disable)                                        \
  X(PFNGLBLENDFUNCPROC, BlendFunc)                                    \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                    \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                    \
  X(PFNGLCULLFACEPROC, CullFace)                                      \
  X(PFNGLFRONTFACEPROC, FrontFace)                                    \
  X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                            \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                  \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                \
  X(PFNGLFINISHPROC, Finish)                                          \
  X(PFNGLFLUSHPROC, Flush)                                            \
  X(PFNGLCREATESHADERPROC, CreateShader)                              \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                              \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                            \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                      \
  X(PFNGLDELETESHADERPROC, DeleteShader)                              \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                            \
  X(PFNGLATTACHSHADERPROC, AttachShader)                              \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                              \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                    \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                            \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                  \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                  \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                                    \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                                    \
  X(PFNGLUNIFORM3FPROC, Uniform3f)                                    \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                      \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                        \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                        \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                  \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                  \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                  \
  X(PFNGLBUFFERDATAPROC, BufferData)                                  \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                            \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                            \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)        \
  X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)                \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                  \
  X(PFNGLDRAWELEMENTSPROC, DrawElements)                              \
  X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced)            \
  X(PFNGLISENABLEDPROC, IsEnabled)                                    \
  X(PFNGLBLENDEQUATIONPROC, BlendEquation)                            \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                    \
  X(PFNGLSCISSORPROC, Scissor)                                        \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                    \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                            \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                          \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                            \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                  \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                        \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                  \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                        \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)        \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)              \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)          \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                      \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                      \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                \
  X(PFNGLGENQUERIESPROC, GenQueries)                                  \
  X(PFNGLDELETEQUERIESPROC, DeleteQueries)                            \
  X(PFNGLBEGINQUERYPROC, BeginQuery)                                  \
  X(PFNGLENDQUERYPROC, EndQuery)                                      \
  X(PFNGLGETQUERYOBJECTUIVPROC, GetQueryObjectuiv)

#define FARM_GL_DECLARE(type, name) extern type name;
FARM_GL_FUNCTIONS(FARM_GL_DECLARE)
#undef FARM_GL_DECLARE

// Loads every entry point; false with the name of the first one missing.
bool load(std::string& missing);

// Compiles and links a program from shader bodies written for both GLSL
// 330 core and GLSL ES 300 (the version line is added here). Returns 0 and
// fills error on failure.
GLuint buildProgram(const char* vertexBody, const char* fragmentBody, std::string& error);

// The copies of a shape as one plain draw takes them (the web build's way,
// below): every copy's vertices, each vertex followed by its copy's values;
// and the copies' triangles, each copy's vertices numbered after those of
// the copies before it. A last, incomplete copy's values are left out.
void writeCopies(std::span<const float> vertices, size_t vertexFloats, std::span<const float> instances,
                 size_t instanceFloats, std::vector<float>& out);
void writeCopyTriangles(std::span<const std::uint16_t> triangles, size_t shapeVertices, size_t copies,
                        std::vector<GLuint>& out);

// One shape drawn as many copies in one call, each copy with its own values
// (its placement, colour): the shape's vertex attributes at locations 0, 1,
// ... and the copy's after them, all floats.
//
// Desktop GL draws the copies as one instanced call. In the web build the
// copies go out as one plain call instead, each copy's vertices followed by
// its values: WebGL2 drawn by a software rasteriser (a browser without a
// GPU for it, and the phone build's tests) pays for every instance of an
// instanced call as for a draw call of its own, and a level shows a
// thousand of them. Same attributes at the same locations, same triangles
// in the same order: the same shaders draw the same picture either way.
class InstancedShape {
 public:
  // The shape: vertices (vertexAttribs' sizes summed, per vertex) and its
  // triangles; instanceAttribs: the sizes of each copy's values. Needs a
  // current GL context.
  void create(std::span<const float> vertices, std::span<const std::uint16_t> triangles,
              std::initializer_list<GLint> vertexAttribs, std::initializer_list<GLint> instanceAttribs);
  void destroy();
  // Draws instances.size() / (floats per copy) copies, with the program and
  // the state already set.
  void draw(const std::vector<float>& instances);

 private:
  GLuint vao_ = 0, vbo_ = 0, ibo_ = 0, instVbo_ = 0;
  GLsizei indexCount_ = 0;
  size_t vertexFloats_ = 0, instanceFloats_ = 0;
  size_t capacity_ = 0;  // bytes of the per-frame buffer
#ifdef FARM_GLES
  std::vector<float> vertices_;             // the shape, copied for every copy each frame
  std::vector<std::uint16_t> triangles_;
  std::vector<float> copies_;               // this frame's vertices of every copy
  size_t indexedCopies_ = 0;                // copies the index buffer holds
#endif
};

}  // namespace farm::gl
