// The keyboard's shortcuts into the game: Escape presses the pause button,
// F3 shows or hides the frame-rate counter.
#pragma once

namespace farm {

class Engine;
class Button;
class Recorder;

// The pause button: a Button on an object named "PauseButton", else the one
// in the gameplay controller's `pauseButtonGamePlay` field; nullptr if none.
Button* findPauseButton(Engine& e);
// Clicks it as a tap would (shown, interactable, no full-screen ad up).
// True when the game got the click. A recorder hears of it first.
bool pressPauseButton(Engine& e, Recorder* recorder = nullptr);
// Shows or hides the object named "FPSCounter"; false when there is none.
bool toggleFrameRateCounter(Engine& e, Recorder* recorder = nullptr);

}  // namespace farm
