// The farm executable's entry: command line, headless and windowed runs.
#pragma once
#include "app/app.h"
