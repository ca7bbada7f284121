// The renderer's shader programs: the lit shapes, the sky's dome and the
// sun's disc, blob shadows and particles. The sky's colour is also worked
// out here on the CPU, beside the shader it must agree with.
#include <algorithm>
#include <cmath>

#include "frontend/renderer_parts.h"

namespace farm {

namespace rendering {

// Bodies only: gl::buildProgram adds the version line. Kept within GLSL ES
// 3.00 (explicit attribute locations, one output, precision statements).

// Lighting is worked out per vertex: the sun is a direction and there is no
// highlight, so on a flat face it is the same at every pixel, and on the
// round shapes the blend between vertices is hard to tell from per-pixel
// (a software rasteriser pays for every pixel it shades). Fog too, for the
// shapes small beside their distance from the eye, where the blend between
// vertices cannot be told from the true fog; the rest (the large ground
// pieces that span from the camera to the horizon) are drawn a second time
// with PIXEL_FOG defined, fog worked out at every pixel. A shape of flat
// faces (the box, the plane) has one colour over each face, so with
// FLAT_COLOUR defined the rasteriser takes it from one corner instead of
// blending it across every pixel.
const char* const kMeshVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iRow0;
layout(location = 3) in vec4 iRow1;
layout(location = 4) in vec4 iRow2;
layout(location = 5) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uEye;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uSkyTop;
uniform float uTwoSided;
#ifdef FLAT_COLOUR
flat out vec3 vColor;
#else
out vec3 vColor;
#endif
#ifdef PIXEL_FOG
out vec3 vFromEye;
#else
uniform float uFogDensity;
out float vFog;
#endif
void main() {
  mat4 m = transpose(mat4(iRow0, iRow1, iRow2, vec4(0.0, 0.0, 0.0, 1.0)));
  vec4 w = m * vec4(aPos, 1.0);
  mat3 l = mat3(m);
  // The model is rotation times scale, so dividing by the squared column
  // lengths gives the inverse-transpose normal without a matrix inverse.
  vec3 s2 = vec3(dot(l[0], l[0]), dot(l[1], l[1]), dot(l[2], l[2]));
  vec3 n = normalize(l * (aNormal / max(s2, vec3(1e-8))));
  vec3 fromEye = w.xyz - uEye;
#ifdef PIXEL_FOG
  vFromEye = fromEye;
#else
  vFog = clamp(1.0 - exp(-uFogDensity * length(fromEye)), 0.0, 1.0);
#endif
  // Planes are seen from both sides: light the side facing the camera (the
  // same for every vertex of a flat piece).
  if (uTwoSided > 0.5 && dot(n, fromEye) > 0.0) n = -n;
  float diffuse = max(dot(n, uSunDir), 0.0);
  vec3 ground = vec3(0.34, 0.30, 0.24);
  vec3 ambient = mix(ground, uSkyTop, 0.5 + 0.5 * n.y);
  vColor = iColor.rgb * (ambient * 0.6 + uSunColor * diffuse * 0.65);
  gl_Position = uViewProj * w;
}
)";

const char* const kMeshFS = R"(
precision highp float;
#ifdef FLAT_COLOUR
flat in vec3 vColor;
#else
in vec3 vColor;
#endif
uniform vec3 uFogColor;
#ifdef PIXEL_FOG
in vec3 vFromEye;
uniform float uFogDensity;
#else
in float vFog;
#endif
out vec4 fragColor;
void main() {
#ifdef PIXEL_FOG
  float fog = clamp(1.0 - exp(-uFogDensity * length(vFromEye)), 0.0, 1.0);
#else
  float fog = vFog;
#endif
  fragColor = vec4(mix(vColor, uFogColor, fog), 1.0);
}
)";

// The sky fills what the shapes left uncovered, often a third of the screen.
// Its colour is worked out at the vertices of a dome of directions round the
// eye, finely enough near the horizon (where the gradient is steepest) and
// round the sun's glow that the blend between them stays within one step of
// 255 of the colour worked out per direction; only the sun's small bright disc
// needs each pixel, and it is drawn on its own quad where it is in view. The
// dome's directions are projected at infinity and land on the far plane, so
// the depth test leaves the sky only the pixels nothing else covered.
const char* const kSkyVS = R"(
layout(location = 0) in vec3 aDir;
uniform mat4 uViewProj;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uSunColor;
uniform vec3 uSunDir;
out vec3 vColor;
void main() {
  vec3 dir = normalize(aDir);
  float h = dir.y;
  vec3 c = h > 0.0 ? mix(uHorizon, uTop, pow(h, 0.55))
                   : mix(uHorizon, uHorizon * 0.88, clamp(-h * 3.0, 0.0, 1.0));
  float s = max(dot(dir, uSunDir), 0.0);
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
  vColor = c + uSunColor * (s8 * s2 * 0.15);
  vec4 p = uViewProj * vec4(dir, 0.0);
  gl_Position = vec4(p.xy, p.w, p.w);
}
)";

const char* const kSkyFS = R"(
precision mediump float;
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

// The sun's disc, added over the dome on a quad of directions round the sun.
const char* const kSunVS = R"(
layout(location = 0) in vec2 aCorner;
uniform mat4 uViewProj;
uniform vec3 uSunDir;
uniform vec3 uSunRight;
uniform vec3 uSunUp;
out vec3 vRay;
void main() {
  vRay = uSunDir + uSunRight * aCorner.x + uSunUp * aCorner.y;
  vec4 p = uViewProj * vec4(vRay, 0.0);
  gl_Position = vec4(p.xy, p.w, p.w);
}
)";

const char* const kSunFS = R"(
precision highp float;
in vec3 vRay;
uniform vec3 uSunColor;
uniform vec3 uSunDir;
out vec4 fragColor;
void main() {
  float s = max(dot(normalize(vRay), uSunDir), 0.0);
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8, s32 = s16 * s16, s64 = s32 * s32;
  float s128 = s64 * s64, s256 = s128 * s128, s512 = s256 * s256;
  fragColor = vec4(uSunColor * (s512 * s64 * s16 * s8 * 1.5), 1.0);
}
)";

const char* const kShadowVS = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iCentre;
layout(location = 2) in vec4 iAxes;
uniform mat4 uViewProj;
out vec2 vCorner;
flat out float vAlpha;  // one shadow's own, taken from one corner
void main() {
  vec3 w = iCentre.xyz + vec3(iAxes.x, 0.0, iAxes.y) * aCorner.x
                       + vec3(iAxes.z, 0.0, iAxes.w) * aCorner.y;
  vCorner = aCorner;
  vAlpha = iCentre.w;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

const char* const kShadowFS = R"(
precision mediump float;
in vec2 vCorner;
flat in float vAlpha;
out vec4 fragColor;
void main() {
  float r = max(abs(vCorner.x), abs(vCorner.y)) * 0.45 + length(vCorner) * 0.55;
  float a = vAlpha * (1.0 - smoothstep(0.5, 1.0, r));
  fragColor = vec4(0.04, 0.05, 0.07, a);
}
)";

const char* const kParticleVS = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColor;
layout(location = 3) in vec2 iShape;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
uniform vec3 uEye;
uniform float uFogDensity;
out vec2 vCorner;
// A particle's own: the same at its four corners, so taken from one.
flat out vec4 vColor;
flat out float vSoft;
flat out float vFog;
void main() {
  // Long drops hang along the world's vertical; the rest face the camera.
  vec3 up = iShape.x > 1.5 ? vec3(0.0, 1.0, 0.0) : uCamUp;
  vec3 w = iPosSize.xyz + uCamRight * (aCorner.x * iPosSize.w)
                        + up * (aCorner.y * iPosSize.w * iShape.x);
  vCorner = aCorner;
  vColor = iColor;
  vSoft = iShape.y;
  vFog = clamp(1.0 - exp(-uFogDensity * length(iPosSize.xyz - uEye)), 0.0, 1.0);
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

const char* const kParticleFS = R"(
precision mediump float;
in vec2 vCorner;
flat in vec4 vColor;
flat in float vSoft;
flat in float vFog;
uniform vec3 uFogColor;
out vec4 fragColor;
void main() {
  float r = length(vCorner);
  float a = vColor.a * (1.0 - smoothstep(1.0 - vSoft, 1.0, r));
  if (a <= 0.003) discard;
  fragColor = vec4(mix(vColor.rgb, uFogColor, vFog * 0.8), a);
}
)";

// The scene drawn at a lower scale, stretched over the screen: one triangle
// that covers it, its corners from the vertex's number (no buffer). A draw,
// not a framebuffer blit: a software rasteriser shares a draw among its
// threads, where its scaled blit takes one thread many times as long.
const char* const kStretchVS = R"(
out vec2 vUv;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* const kStretchFS = R"(
precision mediump float;
in vec2 vUv;
uniform sampler2D uScene;
out vec4 fragColor;
void main() { fragColor = texture(uScene, vUv); }
)";

}  // namespace rendering

// As kSkyVS works it out at the dome's vertices.
Vec3 skyDomeColour(Vec3 dir, Vec3 top, Vec3 horizon, Vec3 sunColor, Vec3 sunDir) {
  float h = dir.y;
  auto mix = [](Vec3 a, Vec3 b, float t) { return a + (b - a) * t; };
  Vec3 c = h > 0 ? mix(horizon, top, std::pow(h, 0.55f)) : mix(horizon, horizon * 0.88f, std::clamp(-h * 3, 0.0f, 1.0f));
  float s = std::max(dot(dir, sunDir), 0.0f);
  return c + sunColor * (std::pow(s, 10.0f) * 0.15f);
}

}  // namespace farm
