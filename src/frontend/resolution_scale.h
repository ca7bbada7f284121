// The 3D scene's resolution, following the GPU: where drawing a frame takes
// the GPU longer than the display leaves it, the scene is drawn at a lower
// linear scale (the UI stays at the screen's full density) and shown
// stretched to the screen; as soon as the GPU keeps up again, it goes back
// up, to full where that fits.
#pragma once
#include <cstddef>
#include <vector>

namespace farm {

class ResolutionScale {
 public:
  // The lowest linear scale: half the screen's density, where the farm's
  // flat-coloured shapes still read well (text and controls are the UI's,
  // always at full density).
  static constexpr float kFloor = 0.5f;
  // The scales it takes: sixteenths of the way up from the floor to 1.
  static constexpr int kLevels = 9;
  static float levelScale(int level) { return kFloor + (1 - kFloor) * static_cast<float>(level) / (kLevels - 1); }

  // Adaptive, or held at a fixed scale (clamped to the floor and 1).
  void setFixed(float scale);
  void setAdaptive();
  bool adaptive() const { return adaptive_; }
  float scale() const { return adaptive_ ? levelScale(level_) : fixed_; }

  // A frame's GPU time, drawn at `drawnAt`, against the display's interval.
  // Frames measured at another scale than the current one are passed over.
  void measured(float gpuMs, float drawnAt, float intervalMs);

  // Of the display's interval, the share the GPU may take (the rest is the
  // CPU's and the compositor's), and the share below which a higher scale
  // is tried: apart, so that the scale does not swing between two levels.
  static constexpr float kOver = 0.8f, kRoom = 0.65f;
  static constexpr std::size_t kFrames = 6;  // frames judged together, after each change
  // Judgings waited at most before trying higher again, after tries that
  // came back over the budget (a GPU whose time hardly goes with the pixels).
  static constexpr int kMaxWait = 64;
  // A way down pays where it takes at least a tenth off the GPU's time.
  static constexpr float kPaid = 0.9f;

 private:
  bool adaptive_ = true;
  float fixed_ = 1;
  int level_ = kLevels - 1;
  std::vector<float> recent_;  // GPU times at the current level
  bool tryingHigher_ = false;  // the last change went up and is not judged yet
  int wait_ = 0, nextWait_ = 1;  // judgings before the next try up
  // The last change went down, from this level taking this long: judged by
  // whether it paid (a GPU whose time is not the pixels', or a stretched
  // picture costing more than it saves, gets its full scale back).
  int cameDownFrom_ = -1;
  float cameDownMs_ = 0;
  int downWait_ = 0, nextDownWait_ = 1;  // judgings before the next try down
  float overMs_ = -1;  // the last judging at this level, over the budget (-1: none)
};

}  // namespace farm
