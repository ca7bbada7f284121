# Runs one scenario through the farm executable with a fresh data directory.
# Header comments of the scenario:
#   "# expect-exit N"        the exit code that passes (default 0), on the first line;
#   "content=NAME"           on the first line: "game" plays the game's own content,
#                            another name the fixture tests/content/NAME;
#   "# expect-output TEXT"   the output must contain TEXT (any number of these);
#   "# check-trace K1,K2"    the trace must be valid JSON lines with t, frame and kind,
#                            and hold records of these kinds (TRACE_CHECK checks it);
#   "# deterministic"        a second run must write the same trace.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(STRINGS ${SCN} first LIMIT_COUNT 1)
set(expected 0)
if(first MATCHES "^# expect-exit ([0-9]+)")
  set(expected ${CMAKE_MATCH_1})
endif()
set(content_args --content ${CONTENT})
if(first MATCHES "content=([A-Za-z0-9_-]+)")
  if(CMAKE_MATCH_1 STREQUAL "game")
    set(content_args)  # plays the game's own content
  else()
    set(content_args --content ${CONTENT}/${CMAKE_MATCH_1})
  endif()
endif()

function(run_farm data trace)
  execute_process(COMMAND ${FARM} --scenario ${SCN} --data-dir ${data} --trace ${trace} ${content_args}
                  WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(rc "${rc}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

run_farm(${WORK}/data ${WORK}/trace.jsonl)
message("${out}${err}")
if(NOT rc EQUAL expected)
  message(FATAL_ERROR "exit code ${rc}, expected ${expected}")
endif()
# The runner's last line is its count of checks.
string(STRIP "${out}" stripped)
if(NOT stripped MATCHES "(^|\n)[0-9]+ passed, [0-9]+ failed$")
  message(FATAL_ERROR "the last line of standard output is not 'N passed, M failed'")
endif()

file(STRINGS ${SCN} wanted REGEX "^# expect-output ")
foreach(line IN LISTS wanted)
  string(REGEX REPLACE "^# expect-output " "" text "${line}")
  string(FIND "${out}${err}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the output does not contain: ${text}")
  endif()
endforeach()

file(STRINGS ${SCN} kinds REGEX "^# check-trace ")
if(kinds)
  string(REGEX REPLACE "^# check-trace " "" kinds "${kinds}")
  execute_process(COMMAND ${TRACE_CHECK} ${WORK}/trace.jsonl ${kinds} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  message("${out}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the trace is not valid")
  endif()
endif()

file(STRINGS ${SCN} again REGEX "^# deterministic")
if(again)
  run_farm(${WORK}/data2 ${WORK}/trace2.jsonl)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/trace.jsonl ${WORK}/trace2.jsonl
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "two runs wrote different traces: ${WORK}/trace.jsonl ${WORK}/trace2.jsonl")
  endif()
endif()
