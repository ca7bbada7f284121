# Starts the game in a window under a virtual display, lets it write a
# screenshot at exit and checks the picture: the window's size and not one
# flat colour. With LAYOUT_CHECK, the UI layout written beside the picture is
# checked too: no control or label a player can see lies under a banner.
#   -DFARM= -DXVFB_RUN= -DIDENTIFY= -DOUT=png -DWORK=dir
#   -DNEEDS="a.json|b.json" (content files the run needs; skipped until they exist)
#   -DARGS="--frames|120" (extra farm arguments)
#   -DSIZE=844x390 (the window's size, default 1280x720)
#   -DLAYOUT_CHECK=exe -DBANNER=320x50|300x250|none (the banner the screen shows)
string(REPLACE "|" ";" NEEDS "${NEEDS}")
string(REPLACE "|" ";" ARGS "${ARGS}")
foreach(need ${NEEDS})
  if(NOT EXISTS ${need})
    message("SKIPPED: the game content has no ${need} yet")
    return()
  endif()
endforeach()
if(NOT SIZE)
  set(SIZE 1280x720)
endif()
string(REPLACE "x" ";" size_wh "${SIZE}")
list(GET size_wh 0 want_width)
list(GET size_wh 1 want_height)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/display_number.cmake)
display_number_for("${WORK}" display)
# The dummy audio driver runs the mixer thread without a sound card; two
# rasteriser threads each, since ctest runs many windows side by side.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
          ${XVFB_RUN} -n ${display} -a -s "-screen 0 1280x720x24"
          ${FARM} ${ARGS} --size ${SIZE} --data-dir ${WORK}/data --screenshot ${OUT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "farm exited with ${rc}")
endif()
if(NOT EXISTS ${OUT})
  message(FATAL_ERROR "no screenshot written at ${OUT}")
endif()
execute_process(COMMAND ${IDENTIFY} -format "%w %h %k" ${OUT}
                RESULT_VARIABLE irc OUTPUT_VARIABLE info ERROR_VARIABLE ierr)
if(NOT irc EQUAL 0)
  message(FATAL_ERROR "cannot read ${OUT}: ${ierr}")
endif()
separate_arguments(info)
list(GET info 0 width)
list(GET info 1 height)
list(GET info 2 colours)
message("${OUT}: ${width}x${height}, ${colours} colours")
if(NOT width EQUAL want_width OR NOT height EQUAL want_height)
  message(FATAL_ERROR "screenshot is ${width}x${height}, expected ${SIZE}")
endif()
if(colours LESS 2)
  message(FATAL_ERROR "screenshot is one flat colour")
endif()
if(LAYOUT_CHECK)
  string(REGEX REPLACE "\\.[^./]*$" "" layout "${OUT}")
  execute_process(COMMAND ${LAYOUT_CHECK} ${layout}.layout.json ${BANNER}
                  RESULT_VARIABLE lrc OUTPUT_VARIABLE lout ERROR_VARIABLE lerr)
  message("${lout}${lerr}")
  if(NOT lrc EQUAL 0)
    message(FATAL_ERROR "the layout of ${OUT} puts what a player needs under a banner (or could not be read)")
  endif()
endif()
