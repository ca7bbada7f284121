# Plays every level twice with --autoplay, each from a fresh data directory,
# and passes when both runs print the same lines, end with the same exit code
# and write the same trace, byte for byte. While the game has no solution for
# every level yet, the test says so and is skipped.
#   -DFARM= -DWORK=
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

foreach(run 1 2)
  execute_process(COMMAND ${FARM} --autoplay --data-dir ${WORK}/data${run} --trace ${WORK}/trace${run}.jsonl
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc${run} OUTPUT_VARIABLE out${run} ERROR_VARIABLE err${run})
  if(err${run} MATCHES "autoplay: no (levels to play|solution [^\n]*)")
    message("SKIPPED: ${CMAKE_MATCH_0}")
    return()
  endif()
endforeach()
message("${out1}")
if(NOT rc1 MATCHES "^[01]$")
  message(FATAL_ERROR "autoplay exited with ${rc1}:\n${err1}")
endif()
if(NOT rc1 EQUAL rc2)
  message(FATAL_ERROR "the two runs exited with ${rc1} and ${rc2}")
endif()
if(NOT out1 STREQUAL out2)
  message(FATAL_ERROR "the two runs printed different lines:\n${out1}\n----\n${out2}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/trace1.jsonl ${WORK}/trace2.jsonl RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "two runs wrote different traces: ${WORK}/trace1.jsonl ${WORK}/trace2.jsonl")
endif()
file(STRINGS ${WORK}/trace1.jsonl levels REGEX "\"kind\":\"scene\".*\"name\":\"GamePlay\"")
list(LENGTH levels n)
message("the same trace twice, with ${n} gameplay scene loads")
