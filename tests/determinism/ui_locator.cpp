// Where the controls are on screen, for tests that tap the real window with
// X input events: plays a scenario headless on the game's content, lays the
// UI out as the window would for its size, and prints one line per control a
// tap at its centre reaches:  PATH X Y  (window pixels), then the close
// button of the full-screen test ad as  ad-close X Y.
//
//   ui_locator CONTENT_DIR SCENARIO [WIDTH HEIGHT]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/ad_overlay.h"
#include "frontend/scene_scan.h"
#include "frontend/ui_layout.h"
#include "game/register.h"
#include "platform/core/engine.h"
#include "support/headless_play.h"

using namespace farm;

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: ui_locator CONTENT_DIR SCENARIO [WIDTH HEIGHT]\n");
    return 2;
  }
  const std::string content = argv[1];
  const float width = argc == 5 ? std::strtof(argv[3], nullptr) : 1280;
  const float height = argc == 5 ? std::strtof(argv[4], nullptr) : 720;
  registerPlatformTypes();
  registerGameTypes();
  try {
    farmtest::HeadlessPlay run;
    const std::string failed = run.play(content, argv[2]);
    if (!failed.empty()) {
      std::fprintf(stderr, "ui_locator: %s\n", failed.c_str());
      return 1;
    }
    Engine& e = run.engine;
    SceneScan scan;
    scan.collect(e);
    UiLayout ui;
    ui.build(scan.canvases, width, height);
    const float k = ui.fit().scale;
    for (const ControlSpot& c : reachableControls(ui))
      std::printf("%s %d %d\n", c.node->object->path().c_str(), static_cast<int>(c.x * k), static_cast<int>(c.y * k));
    Rect2 c = AdOverlay::closeButton(ui.fit());
    std::printf("ad-close %d %d\n", static_cast<int>((c.x + c.w / 2) * k), static_cast<int>((c.y + c.h / 2) * k));
  } catch (const std::exception& err) {
    std::fprintf(stderr, "ui_locator: %s\n", err.what());
    return 2;
  }
  return 0;
}
