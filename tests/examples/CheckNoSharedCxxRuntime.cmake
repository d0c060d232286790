# Fails when the program, linked with the C++ runtime inside, loads libstdc++
# all the same (through a shared library it or a dependency needs).
#   cmake -DPROGRAM=... -P CheckNoSharedCxxRuntime.cmake
execute_process(COMMAND ldd "${PROGRAM}" RESULT_VARIABLE result OUTPUT_VARIABLE libraries ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd failed on ${PROGRAM}: ${err}")
endif()
message("${libraries}")
if(libraries MATCHES "libstdc\\+\\+")
  message(FATAL_ERROR "${PROGRAM} loads a shared libstdc++ beside the one linked into it")
endif()
