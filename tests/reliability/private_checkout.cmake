# The unwritable-data-directory tests from a checkout only root can enter (as
# `mktemp -d` makes one): the game is copied into such a folder and the tests
# pointed at it; they must pass (or skip saying why), never fail on exit 127.
string(RANDOM LENGTH 8 tag)
set(private ${WORK}/private-${tag})
file(MAKE_DIRECTORY ${private}/checkout)
file(CHMOD ${private} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(COPY ${FARM} DESTINATION ${private}/checkout)
get_filename_component(exe ${FARM} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E env FARM_EXE=${private}/checkout/${exe}
                        ${TESTS} --gtest_filter=*UnwritableDataDir*
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${private})
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the tests failed from a private checkout (${rc})")
endif()
