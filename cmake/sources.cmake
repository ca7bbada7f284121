# What the desktop build (CMakeLists.txt) and the web build (cmake/web.cmake)
# both compile, written once: each layer's sources and the warnings.

# Warnings fail the build only where we ask for it (scripts/test, hence CI): a
# player's or packager's build must not stop on a compiler's false warning.
option(FARM_WERROR "Treat compiler warnings as errors" OFF)
set(FARM_WARNINGS -Wall -Wextra -Wpedantic)
if(FARM_WERROR)
  list(APPEND FARM_WARNINGS -Werror)
endif()
list(APPEND FARM_WARNINGS -Wno-missing-field-initializers)
# GCC 12 at -O3 takes std::string's own concatenation ("x" + std::to_string(n))
# for overlapping copies (its bug 105651): a false -Wrestrict in any Release file.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND FARM_WARNINGS -Wno-restrict)
endif()
# With the sanitizers' instrumentation GCC sees uninitialised reads inside the
# standard library (<regex>'s states) that are not there; the plain builds keep
# the warning.
if(FARM_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND FARM_WARNINGS -Wno-maybe-uninitialized)
endif()
# The page's calls into the browser (EM_JS) are macros with dollar names and
# empty variadic arguments.
if(EMSCRIPTEN)
  list(APPEND FARM_WARNINGS -Wno-dollar-in-identifier-extension -Wno-gnu-zero-variadic-macro-arguments)
endif()

# The engine: platform layer.
file(GLOB_RECURSE PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/*.cpp)
# The page keeps progress in the browser's storage, not in a SQLite file.
if(EMSCRIPTEN)
  list(REMOVE_ITEM PLATFORM_SOURCES ${CMAKE_SOURCE_DIR}/src/platform/store/sqlite_store.cpp)
endif()
# The game's own behaviours.
file(GLOB_RECURSE GAME_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/game/*.cpp)
# The runner: command line, headless loop, scenarios and trace. Its main() is
# the desktop executable's own (the page has src/web/main.cpp).
file(GLOB APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/*.cpp)
set(FARM_DESKTOP_MAIN ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
list(REMOVE_ITEM APP_SOURCES ${FARM_DESKTOP_MAIN})
# The windowed presentation.
file(GLOB FRONTEND_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/frontend/*.cpp)
