# Writes the boundary scenario of one level from drive_out.scn.in and runs it
# like the scenarios of tests/scenarios (run_scenario.cmake).
#   -DTEMPLATE= -DLEVEL= -DHALF= (half the side of the level's square area, m)
#   -DFENCES= (ON: the level has fences of its own that count hits; else every
#              knock is on the untagged hedge and scenery, and none may count)
#   -DFARM= -DTRACE_CHECK= -DWORK= -DRUN_SCENARIO=
math(EXPR number "${LEVEL} + 1")
set(spawn "path:Level${number}/SpawnPoint")
# Each heading: back to the spawn point, a turn at full steer of the given
# seconds (negative: to the left), then straight on at full throttle.
set(HEADINGS "")
foreach(turn 0 1.2 2.4 3.6 -1.8)
  string(APPEND HEADINGS "mark \"turn ${turn}\"\nteleport ${spawn}\nsetfield @GameManager.totalTimeForThisLevel 1000\n")
  if(NOT turn STREQUAL "0")
    set(steer 1)
    set(seconds ${turn})
    if(turn MATCHES "^-")
      set(steer -1)
      string(SUBSTRING ${turn} 1 -1 seconds)
    endif()
    string(APPEND HEADINGS "drive 1 ${steer}\nwait ${seconds}\n")
  endif()
  string(APPEND HEADINGS "drive 1 0\nwait 90\nexpect inside $vehicle -${HALF} -${HALF} ${HALF} ${HALF}\n")
  if(NOT FENCES)
    string(APPEND HEADINGS "expect field @GameManager.collisionsDone 0\n")
  endif()
endforeach()
file(MAKE_DIRECTORY ${WORK})
configure_file(${TEMPLATE} ${WORK}/drive_out${LEVEL}.scn @ONLY)
set(SCN ${WORK}/drive_out${LEVEL}.scn)
set(WORK ${WORK}/run)
include(${RUN_SCENARIO})
