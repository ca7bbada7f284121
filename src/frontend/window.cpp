#include "frontend/window.h"

namespace farm {
std::unique_ptr<Presenter> makeWindowPresenter() { return nullptr; }
}  // namespace farm
