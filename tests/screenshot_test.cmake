# Starts the game in a window under a virtual display, lets it write a
# screenshot at exit and checks the picture: 1280x720 and not one flat colour.
#   -DFARM= -DXVFB_RUN= -DIDENTIFY= -DOUT=png -DWORK=dir
#   -DNEEDS="a.json|b.json" (content files the run needs; skipped until they exist)
#   -DARGS="--frames|120" (extra farm arguments)
string(REPLACE "|" ";" NEEDS "${NEEDS}")
string(REPLACE "|" ";" ARGS "${ARGS}")
foreach(need ${NEEDS})
  if(NOT EXISTS ${need})
    message("SKIPPED: the game content has no ${need} yet")
    return()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# The dummy audio driver runs the mixer thread without a sound card.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SDL_AUDIODRIVER=dummy
          ${XVFB_RUN} -a -s "-screen 0 1280x720x24"
          ${FARM} ${ARGS} --data-dir ${WORK}/data --screenshot ${OUT}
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
if(NOT width EQUAL 1280 OR NOT height EQUAL 720)
  message(FATAL_ERROR "screenshot is ${width}x${height}, expected 1280x720")
endif()
if(colours LESS 2)
  message(FATAL_ERROR "screenshot is one flat colour")
endif()
