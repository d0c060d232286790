# Runs the host program on a script that must end in an error: a non-zero
# exit, standard error matching REASON, standard output not matching UNSEEN.
#   cmake -DPROGRAM=... -DBUNDLE=... -DSCRIPT=... -DREASON=... -DUNSEEN=... -P RunFailingScript.cmake
execute_process(COMMAND ${PROGRAM} ${BUNDLE} ${SCRIPT}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}${errors}")
if(result EQUAL 0)
  message(FATAL_ERROR "the host program succeeded")
endif()
if(NOT errors MATCHES "${REASON}")
  message(FATAL_ERROR "the error does not match: ${REASON}")
endif()
if(output MATCHES "${UNSEEN}")
  message(FATAL_ERROR "the output went on after the error: ${UNSEEN}")
endif()
