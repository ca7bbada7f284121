# Runs the farm executable with ARGS (one string, split at spaces) in WORK and
# passes when it exits with EXPECT_EXIT and its output contains EXPECT_OUTPUT.
# With STDOUT_TRACE, standard output must be the trace's JSON lines (checked
# by TRACE_CHECK) followed by the "N passed, M failed" line.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${FARM} ${args} WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL EXPECT_EXIT)
  message(FATAL_ERROR "exit code ${rc}, expected ${EXPECT_EXIT}")
endif()
if(DEFINED EXPECT_OUTPUT)
  string(FIND "${out}${err}" "${EXPECT_OUTPUT}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the output does not contain: ${EXPECT_OUTPUT}")
  endif()
endif()
if(STDOUT_TRACE)
  string(STRIP "${out}" stripped)
  if(NOT stripped MATCHES "\n[0-9]+ passed, [0-9]+ failed$")
    message(FATAL_ERROR "standard output does not end with 'N passed, M failed'")
  endif()
  string(REGEX REPLACE "\n[0-9]+ passed, [0-9]+ failed$" "\n" records "${stripped}")
  file(WRITE ${WORK}/stdout.jsonl "${records}")
  execute_process(COMMAND ${TRACE_CHECK} ${WORK}/stdout.jsonl ${STDOUT_TRACE} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE check ERROR_VARIABLE check)
  message("${check}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "standard output is not a valid trace")
  endif()
endif()
