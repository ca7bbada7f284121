#include "app/runner.h"

int main(int argc, char** argv) { return farm::runMain(argc, argv); }
