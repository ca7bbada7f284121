// The few OpenGL 3.3 core entry points the renderer uses, loaded through
// SDL_GL_GetProcAddress once a context exists. Everything used here is also
// in OpenGL ES 3.0, so the renderer ports to phones unchanged.
#pragma once
#include <GL/glcorearb.h>

#include <string>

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
  X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced)            \
  X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced)                \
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
  X(PFNGLDRAWELEMENTSPROC, DrawElements)

#define FARM_GL_DECLARE(type, name) extern type name;
FARM_GL_FUNCTIONS(FARM_GL_DECLARE)
#undef FARM_GL_DECLARE

// Loads every entry point; false with the name of the first one missing.
bool load(std::string& missing);

// Compiles and links a program from shader bodies written for both GLSL
// 330 core and GLSL ES 300 (the version line is added here). Returns 0 and
// fills error on failure.
GLuint buildProgram(const char* vertexBody, const char* fragmentBody, std::string& error);

}  // namespace farm::gl
