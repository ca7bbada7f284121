# The 3D scene drawn at half scale and stretched over the window: the same
# picture as at full scale, a little softer, the UI as sharp as ever. A
# stretch that misplaced the scene, or lost it, is far from the full one;
# a scale that was never applied is the full picture exactly.
#   -DFARM= -DXVFB_RUN= -DCOMPARE= -DSCN= -DWORK=dir
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/display_number.cmake)
display_number_for("${WORK}" display)
foreach(scale 1 0.5)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
            ${XVFB_RUN} -n ${display} -a -s "-screen 0 1280x720x24"
            ${FARM} --window --scenario ${SCN} --data-dir ${WORK}/data-${scale} --size 640x360
            --render-scale ${scale} --screenshot ${WORK}/scale-${scale}.png
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
  message("${out}${err}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "farm at --render-scale ${scale} exited with ${rc}")
  endif()
endforeach()
execute_process(COMMAND ${COMPARE} -metric RMSE ${WORK}/scale-1.png ${WORK}/scale-0.5.png null:
                OUTPUT_VARIABLE cout ERROR_VARIABLE metric)
# "549.2 (0.00838)": the error as a share of full scale is in brackets.
if(NOT metric MATCHES "\\(([0-9.e-]+)\\)")
  message(FATAL_ERROR "cannot compare the two pictures: ${metric}")
endif()
set(share ${CMAKE_MATCH_1})
message("half scale against full: root-mean-square difference ${share} of full scale")
if(share EQUAL 0)
  message(FATAL_ERROR "the picture at half scale is the full-scale picture: the scale was not applied")
endif()
if(share GREATER 0.03)
  message(FATAL_ERROR "the picture at half scale is far from the full-scale one (${share} > 0.03)")
endif()
