# Every test's name in ctest is stable from build to build: a parameterised
# test prints its parameter by name, never as the raw bytes of an object
# (which change with every build and make a failure impossible to look up).
execute_process(COMMAND ${CTEST} -N WORKING_DIRECTORY ${BUILD} OUTPUT_VARIABLE listed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ctest -N failed (${rc})")
endif()
string(REGEX MATCHALL "[^\n]*byte object[^\n]*" raw "${listed}")
if(raw)
  string(REPLACE ";" "\n" raw "${raw}")
  message(FATAL_ERROR "tests named by their parameter's bytes (give the parameter a PrintTo):\n${raw}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+:" named "${listed}")
list(LENGTH named count)
if(count LESS 2)
  message(FATAL_ERROR "ctest -N listed ${count} tests")
endif()
message("${count} test names, none with raw bytes")
