#include "app/autoplay.h"
#include "app/runner.h"
#include "frontend/window.h"

int main(int argc, char** argv) {
  farm::setAutoplayDriver(&farm::playAllLevels);
  return farm::runMain(argc, argv, &farm::makeWindowPresenter);
}
