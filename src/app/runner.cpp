#include "app/runner.h"

namespace farm {
int runMain(int, char**, PresenterFactory) { return 0; }
}  // namespace farm
