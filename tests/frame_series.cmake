# A display faster than the fixed step: the car driving past a fixed camera,
# drawn at 120 Hz with every drawn frame written (--frame-shots). Two frames
# are drawn for each of the game's steps, and each shows the car moved on
# from the one before: a frame drawn between two steps is not a copy of the
# step's.
#   -DFARM= -DXVFB_RUN= -DCOMPARE= -DSCN= -DCONTENT= -DWORK=dir
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/frames)
include(${CMAKE_CURRENT_LIST_DIR}/display_number.cmake)
display_number_for("${WORK}" display)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
          ${XVFB_RUN} -n ${display} -a -s "-screen 0 1280x720x24"
          ${FARM} --window --scenario ${SCN} --content ${CONTENT} --data-dir ${WORK}/data --size 640x360
          --display-hz 120 --frame-shots ${WORK}/frames
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "farm exited with ${rc}")
endif()
file(GLOB frames ${WORK}/frames/frame-*.png)
list(SORT frames)
list(LENGTH frames count)
# One second of play: 60 steps, two drawn frames each.
if(NOT count EQUAL 120)
  message(FATAL_ERROR "${count} frames drawn for 60 steps at 120 Hz, expected 120")
endif()
# The second half, the car well under way: every frame differs from the last.
list(SUBLIST frames 59 61 driving)
set(previous "")
foreach(frame ${driving})
  if(previous)
    execute_process(COMMAND ${COMPARE} -metric AE ${previous} ${frame} null:
                    RESULT_VARIABLE crc OUTPUT_VARIABLE cout ERROR_VARIABLE changed)
    string(STRIP "${changed}" changed)
    if(NOT changed MATCHES "^[0-9]+$")
      message(FATAL_ERROR "cannot compare ${previous} and ${frame}: ${changed}")
    endif()
    if(changed EQUAL 0)
      get_filename_component(name ${frame} NAME)
      message(FATAL_ERROR "${name} is the same picture as the frame before it: nothing moved")
    endif()
    message("${frame}: ${changed} pixels changed")
  endif()
  set(previous ${frame})
endforeach()
