#include "frontend/window.h"
