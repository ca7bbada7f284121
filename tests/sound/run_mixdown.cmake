# Renders a scenario's sound offline with a fresh data folder and checks the
# mix's figures against their targets (farm_mixdown --check prints them).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${MIXDOWN} --check --seed 1 --scenario ${SCN} --data-dir ${WORK}/data
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "farm_mixdown exited ${rc}\n${err}")
endif()
