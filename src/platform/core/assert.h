// Engine invariants. An assert is for a bug in the engine itself (a frame
// stepped from inside a frame, an object freed while its refs still read it as
// alive, a rigid body the physics world holds twice); bad content and misuse
// get a log line and a safe value instead. Checked in debug and test builds
// (FARM_ASSERTS, on in every build type but Release); free in a player's build.
#pragma once

namespace farm {

// Prints "engine invariant broken: WHAT (CONDITION) at FILE:LINE" and aborts.
[[noreturn]] void assertFailed(const char* condition, const char* what, const char* file, int line);

}  // namespace farm

#ifdef FARM_ASSERTS
#define FARM_ASSERT(condition, what) \
  ((condition) ? static_cast<void>(0) : ::farm::assertFailed(#condition, what, __FILE__, __LINE__))
#else
#define FARM_ASSERT(condition, what) static_cast<void>(0)
#endif
