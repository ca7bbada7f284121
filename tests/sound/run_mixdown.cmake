# Renders level 0's solution offline with a fresh data folder and checks the
# mix's figures against their targets (farm_mixdown --check prints them).
# The solution is played as it stands, with two pauses added: half a minute
# in the menu after its app-open ad, and twenty seconds on the completion
# panel, so that both are long enough to measure.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(STRINGS ${SOLUTION} lines)
set(scn "")
foreach(line IN LISTS lines)
  string(APPEND scn "${line}\n")
  if(line MATCHES "^waitfor traced ad \"app-open closed\"")
    string(APPEND scn "wait 30\n")
  elseif(line MATCHES "^waitfor shown @GameManager.completePanel")
    string(APPEND scn "wait 20\n")
  endif()
endforeach()
file(WRITE ${WORK}/mix_level0.scn "${scn}")
execute_process(COMMAND ${MIXDOWN} --check --seed 1 --scenario ${WORK}/mix_level0.scn --data-dir ${WORK}/data
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT out MATCHES "complete 0")
  message(FATAL_ERROR "the render never reached level 0's completion panel\n${err}")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "farm_mixdown exited ${rc}\n${err}")
endif()
