# The web build (scripts/web): the same engine, game, runner and frontend
# sources compiled to WebAssembly for a page drawn with WebGL2, with the
# browser store in place of the SQLite one and src/web/ as the shell.
# FARM_WEB_DEPS holds SDL2 and Dear ImGui built for WebAssembly (scripts/web
# builds them once into a cache folder outside the tree).
set(FARM_WEB_DEPS "" CACHE PATH "SDL2 and Dear ImGui built for WebAssembly")
if(NOT EXISTS "${FARM_WEB_DEPS}/sdl2/lib/libSDL2.a" OR NOT EXISTS "${FARM_WEB_DEPS}/imgui/libimgui.a")
  message(FATAL_ERROR "FARM_WEB_DEPS=${FARM_WEB_DEPS} holds no SDL2 and ImGui for WebAssembly (run scripts/web)")
endif()

# Native WebAssembly exceptions on every object: the engine's guard catches
# what a behaviour throws, as on the desktop.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# Header-only libraries, each include folder on its own: the system include
# folder as a whole would shadow emscripten's own headers.
set(WEB_INCLUDE ${CMAKE_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${WEB_INCLUDE}/GL)
foreach(dir nlohmann CLI)
  if(NOT EXISTS ${WEB_INCLUDE}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${WEB_INCLUDE}/${dir} SYMBOLIC)
  endif()
endforeach()
file(COPY /usr/include/GL/glcorearb.h DESTINATION ${WEB_INCLUDE}/GL)
file(COPY /usr/include/stb/stb_image_write.h DESTINATION ${WEB_INCLUDE})

set(FARM_TEXT_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf CACHE FILEPATH "The UI's text font")
set(FARM_ICON_FONT /usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf CACHE FILEPATH "The UI's icons")
foreach(font ${FARM_TEXT_FONT} ${FARM_ICON_FONT})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "${font} is missing (scripts/setup installs it)")
  endif()
endforeach()

include(${CMAKE_SOURCE_DIR}/cmake/sources.cmake)
file(GLOB WEB_SOURCES CONFIGURE_DEPENDS src/web/*.cpp)

add_executable(farm ${PLATFORM_SOURCES} ${GAME_SOURCES} ${APP_SOURCES} ${FRONTEND_SOURCES} ${WEB_SOURCES})
set_target_properties(farm PROPERTIES SUFFIX ".js")
target_include_directories(farm PRIVATE src ${WEB_INCLUDE} ${FARM_WEB_DEPS}/sdl2/include/SDL2
                           ${FARM_WEB_DEPS}/imgui/include)
target_compile_definitions(farm PRIVATE FARM_GLES FARM_CONTENT_DIR="/content")
target_compile_options(farm PRIVATE ${FARM_WARNINGS})
target_link_libraries(farm PRIVATE ${FARM_WEB_DEPS}/imgui/libimgui.a ${FARM_WEB_DEPS}/sdl2/lib/libSDL2.a)
# What SDL's audio code calls in emscripten's own JavaScript library (a file:
# the names start with a dollar sign, which make would eat).
file(WRITE ${CMAKE_BINARY_DIR}/library_funcs.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
target_link_options(farm PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_farm_controls,_farm_vehicle_position,_farm_median_frame_ms,_farm_ad_showing,_farm_stored,_farm_frames,_farm_shown_texts,_farm_recording_end,_farm_scene_scale,_farm_frame_intervals
  -sEXPORTED_RUNTIME_METHODS=FS,ccall,UTF8ToString
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/library_funcs.json
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
  # The shipped pages go with the page as files of their own (the app block below).
  "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/content/pages"
  # The fonts the desktop takes from the system (scripts/setup installs them)
  # go with the page, where the painter looks first: the content's fonts/.
  "SHELL:--preload-file ${FARM_TEXT_FONT}@/content/fonts/DejaVuSans-Bold.ttf"
  "SHELL:--preload-file ${FARM_ICON_FONT}@/content/fonts/fontawesome-webfont.ttf")
set_property(TARGET farm APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/content/scenes/scenes.json)
configure_file(src/web/index.html ${CMAKE_BINARY_DIR}/index.html COPYONLY)

# ---- the app: begin ----------------------------------------------------------
# Around the linked game, the page as an app (src/web/make_site.py): icons,
# manifest, offline worker stamped with the build's name, the shipped pages,
# the list of the page's files (site.txt) and their compressed copies.
find_program(FARM_CONVERT convert)
if(NOT FARM_CONVERT)
  message(FATAL_ERROR "ImageMagick's convert is missing (scripts/setup installs it): it draws the page's icons")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(site ALL
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/src/web/make_site.py ${CMAKE_SOURCE_DIR}/src/web
          ${CMAKE_SOURCE_DIR}/content ${CMAKE_BINARY_DIR}
  DEPENDS farm
  COMMENT "The page around the game"
  VERBATIM)
# ---- the app: end ------------------------------------------------------------
