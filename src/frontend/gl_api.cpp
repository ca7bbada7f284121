#include "frontend/gl_api.h"

#include <SDL.h>

#include <vector>

namespace farm::gl {

#define FARM_GL_DEFINE(type, name) type name = nullptr;
FARM_GL_FUNCTIONS(FARM_GL_DEFINE)
#undef FARM_GL_DEFINE

bool load(std::string& missing) {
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

GLuint compile(GLenum kind, const char* body, std::string& error) {
  GLuint s = CreateShader(kind);
  const char* parts[2] = {kVersionLine, body};
  ShaderSource(s, 2, parts, nullptr);
  CompileShader(s);
  GLint ok = 0;
  GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    GetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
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
    DeleteShader(vs);
    return 0;
  }
  GLuint p = CreateProgram();
  AttachShader(p, vs);
  AttachShader(p, fs);
  LinkProgram(p);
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

}  // namespace farm::gl
