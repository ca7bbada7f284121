#include "frontend/gpu_timer.h"

#ifdef FARM_GLES
// WebGL2's query calls, linked in by name: looked up at run time they come
// back as WebGL1's extension calls, which a WebGL2 context does not have.
extern "C" {
void glGenQueries(GLsizei n, GLuint* ids);
void glDeleteQueries(GLsizei n, const GLuint* ids);
void glBeginQuery(GLenum target, GLuint id);
void glEndQuery(GLenum target);
void glGetQueryObjectuiv(GLuint id, GLenum pname, GLuint* params);
}
#endif

namespace farm {

namespace {

constexpr GLenum kTimeElapsed = 0x88BF;  // GL_TIME_ELAPSED, GL_TIME_ELAPSED_EXT in WebGL2

#ifdef FARM_GLES
void genQueries(GLsizei n, GLuint* ids) { glGenQueries(n, ids); }
void deleteQueries(GLsizei n, const GLuint* ids) { glDeleteQueries(n, ids); }
void beginQuery(GLenum target, GLuint id) { glBeginQuery(target, id); }
void endQuery(GLenum target) { glEndQuery(target); }
void queryResult(GLuint id, GLenum pname, GLuint* out) { glGetQueryObjectuiv(id, pname, out); }
#else
void genQueries(GLsizei n, GLuint* ids) { gl::GenQueries(n, ids); }
void deleteQueries(GLsizei n, const GLuint* ids) { gl::DeleteQueries(n, ids); }
void beginQuery(GLenum target, GLuint id) { gl::BeginQuery(target, id); }
void endQuery(GLenum target) { gl::EndQuery(target); }
void queryResult(GLuint id, GLenum pname, GLuint* out) { gl::GetQueryObjectuiv(id, pname, out); }
#endif

}  // namespace

bool GpuTimer::init() {
  while (gl::GetError() != GL_NO_ERROR) {
  }
  genQueries(kSlots, queries_);
  // A browser without the extension refuses the target.
  beginQuery(kTimeElapsed, queries_[0]);
  endQuery(kTimeElapsed);
  ready_ = gl::GetError() == GL_NO_ERROR;
  pending_[0] = ready_;
  next_ = ready_ ? 1 : 0;
  if (!ready_) shutdown();
  return ready_;
}

void GpuTimer::shutdown() {
  if (queries_[0]) deleteQueries(kSlots, queries_);
  for (int i = 0; i < kSlots; ++i) {
    queries_[i] = 0;
    pending_[i] = false;
  }
  ready_ = running_ = false;
}

void GpuTimer::begin(float tag) {
  // A slot still waited for is given up rather than stall on it.
  if (!ready_ || running_) return;
  pending_[next_] = false;
  tags_[next_] = tag;
  beginQuery(kTimeElapsed, queries_[next_]);
  running_ = true;
}

void GpuTimer::end() {
  if (!running_) return;
  endQuery(kTimeElapsed);
  pending_[next_] = true;
  next_ = (next_ + 1) % kSlots;
  running_ = false;
}

bool GpuTimer::take(float& ms, float& tag) {
  bool got = false;
  // Oldest first, so the newest result is the one left in ms.
  for (int k = 0; k < kSlots; ++k) {
    const int i = (next_ + k) % kSlots;
    if (!pending_[i]) continue;
    GLuint available = 0;
    queryResult(queries_[i], GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) break;  // the later ones are not in either
    GLuint ns = 0;
    queryResult(queries_[i], GL_QUERY_RESULT, &ns);
    pending_[i] = false;
    ms = static_cast<float>(ns) * 1e-6f;
    tag = tags_[i];
    got = true;
  }
  return got;
}

}  // namespace farm
