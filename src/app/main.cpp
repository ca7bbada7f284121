#include "app/runner.h"
#include "frontend/window.h"

int main(int argc, char** argv) { return farm::runMain(argc, argv, &farm::makeWindowPresenter); }
