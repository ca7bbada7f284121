# Plays one level's solution through the farm executable from a fresh data
# directory and checks what a completed level leaves behind: the scenario's own
# checks pass (it waits for the complete panel), the trace holds
# "level_complete" with the level's index, and a second run finds the level's
# coin and cash reward (read from the gameplay scene) in the store.
#   -DFARM= -DSOLUTION= -DLEVEL= -DSCENE= -DWORK=
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${FARM} --scenario ${SOLUTION} --data-dir ${WORK}/data --trace ${WORK}/trace.jsonl
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the solution of level ${LEVEL} exited with ${rc}")
endif()
string(STRIP "${out}" stripped)
if(NOT stripped MATCHES "(^|\n)[0-9]+ passed, 0 failed$")
  message(FATAL_ERROR "the last line of standard output is not 'N passed, 0 failed'")
endif()

file(READ ${WORK}/trace.jsonl trace)
if(NOT trace MATCHES "\"kind\":\"analytics\"[^\n]*\"text\":\"level_complete${LEVEL}\"")
  message(FATAL_ERROR "the trace has no analytics record \"level_complete${LEVEL}\"")
endif()

# The level's reward, from the gameplay controller's arrays in the scene.
file(READ ${SCENE} scene)
string(JSON count LENGTH "${scene}" objects)
math(EXPR last "${count} - 1")
set(coins "")
foreach(i RANGE ${last})
  string(JSON ncomp ERROR_VARIABLE none LENGTH "${scene}" objects ${i} components)
  if(none OR ncomp EQUAL 0)
    continue()
  endif()
  math(EXPR lastc "${ncomp} - 1")
  foreach(c RANGE ${lastc})
    string(JSON type GET "${scene}" objects ${i} components ${c} type)
    if(type STREQUAL "GameManager")
      string(JSON coins GET "${scene}" objects ${i} components ${c} fields coinsRewardForEachLevel ${LEVEL})
      string(JSON cash GET "${scene}" objects ${i} components ${c} fields cashRewardForEachLevel ${LEVEL})
    endif()
  endforeach()
endforeach()
if(coins STREQUAL "")
  message(FATAL_ERROR "no GameManager with reward arrays in ${SCENE}")
endif()

# The store outlives the run: a second run reads the reward back.
file(WRITE ${WORK}/reward.scn "expect store Coins ${coins}\nexpect store Cash ${cash}\n")
execute_process(COMMAND ${FARM} --scenario ${WORK}/reward.scn --data-dir ${WORK}/data
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "level ${LEVEL}: the store does not hold its reward of ${coins} coins and ${cash} cash:\n${out}${err}")
endif()
message("level ${LEVEL}: complete, ${coins} coins and ${cash} cash stored")
