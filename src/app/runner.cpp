#include "app/runner.h"

namespace farm {
int runMain(int, char**) { return 0; }
}
