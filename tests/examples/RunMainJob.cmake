# Runs the main job once and checks its outcome.
#   cmake -DPROGRAM=... -DINPUT=... -DOUTPUT=... -DEXPECT=success|failure [-DREASON=regex]
#         [-DNOT_AN_ARCHIVE=ON] -P RunMainJob.cmake
# NOT_AN_ARCHIVE first writes plain text to INPUT; REASON must appear in what a failure prints.
if(NOT_AN_ARCHIVE)
  file(WRITE "${INPUT}" "plain text, not a zip archive\n")
endif()
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${PROGRAM}" "${INPUT}" "${OUTPUT}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
message("exit: ${result}\nstdout:\n${out}\nstderr:\n${err}")
if(EXPECT STREQUAL "success")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the main job failed on ${INPUT}")
  endif()
  if(NOT EXISTS "${OUTPUT}")
    message(FATAL_ERROR "the main job wrote no ${OUTPUT}")
  endif()
else()
  if(result EQUAL 0 OR NOT result MATCHES "^[0-9]+$")
    message(FATAL_ERROR "the main job did not end with a failure code on ${INPUT}: ${result}")
  endif()
  if(NOT err MATCHES "${REASON}")
    message(FATAL_ERROR "the failure does not say why (${REASON})")
  endif()
  if(EXISTS "${OUTPUT}")
    message(FATAL_ERROR "a failed job left ${OUTPUT}")
  endif()
endif()
