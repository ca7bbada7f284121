# ctest's fuzz.<target>: a short fuzzing run that starts from the corpus in
# the source tree and grows a copy in the build folder. A crash, a sanitizer
# report, a time-out or running out of memory fails the test; the input that
# did it is left in WORK/findings/.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/findings)
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=20 -rss_limit_mb=2048 -max_len=8192
                        -dict=${DICT} -print_final_stats=1 -artifact_prefix=${WORK}/findings/
                        ${WORK}/corpus ${SEEDS}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCH "stat::number_of_executed_units: *[0-9]+" runs "${err}")
message("${runs} in ${SECONDS} s")
if(NOT rc EQUAL 0)
  message("${out}${err}")
  message(FATAL_ERROR "the fuzzer found a fault (exit ${rc}); the input is in ${WORK}/findings/")
endif()
