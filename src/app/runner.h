// The farm executable: command line, headless and windowed runs.
#pragma once

namespace farm {
int runMain(int argc, char** argv);
}
