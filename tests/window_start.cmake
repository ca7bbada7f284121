# The window's start-up as a player's terminal sees it: through the splash to
# the main menu (its ads load and show) under a virtual display, with whatever
# sound device the machine has (none on CI). The terminal gets no sound-library
# chatter and no information lines; those are in the data folder's farm.log.
#   -DFARM= -DXVFB_RUN= -DSCN=menu.scn -DWORK=dir
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/display_number.cmake)
display_number_for("${WORK}" display)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=SDL_AUDIODRIVER
          ${XVFB_RUN} -n ${display} -a -s "-screen 0 1280x720x24"
          ${FARM} --window --scenario ${SCN} --data-dir ${WORK}/data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
message("terminal:\n${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "farm exited with ${rc}")
endif()
if(err MATCHES "ALSA lib|snd_")
  message(FATAL_ERROR "the sound library's errors reached the terminal")
endif()
string(REGEX MATCHALL "[^\n]*sound[^\n]*" sound_lines "${err}")
list(LENGTH sound_lines sound_count)
if(sound_count GREATER 1)
  message(FATAL_ERROR "more than one line about the sound device")
endif()
if(err MATCHES "Displayed app open ad|The analytics package")
  message(FATAL_ERROR "information lines reached the terminal in the window")
endif()
if(NOT EXISTS ${WORK}/data/farm.log)
  message(FATAL_ERROR "no farm.log in the data folder")
endif()
file(READ ${WORK}/data/farm.log logged)
if(NOT logged MATCHES "info: Displayed app open ad")
  message(FATAL_ERROR "the ad service's information lines are not in farm.log:\n${logged}")
endif()
