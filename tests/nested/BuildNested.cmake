# Configures tests/nested in a fresh build folder, builds its program (the
# lowest layer with it) and runs it.
#   cmake -DCHECKOUT=... -DBUILD=... -DGENERATOR=... [-DLAUNCHER=ccache] [-DUNITY=ON] -P BuildNested.cmake
# UNITY builds it in batches of sources, as the outer build does.
file(REMOVE_RECURSE "${BUILD}")
set(configure "${CMAKE_COMMAND}" -S "${CHECKOUT}/tests/nested" -B "${BUILD}" -G "${GENERATOR}"
    -DTOPIQA_CHECKOUT=${CHECKOUT})
if(UNITY)
  list(APPEND configure -DTOPIQA_UNITY_BUILD=ON)
endif()
if(LAUNCHER)
  list(APPEND configure -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(COMMAND ${configure} COMMAND_ECHO STDOUT COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" --target uses_core_types --parallel 2
                COMMAND_ECHO STDOUT COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${BUILD}/uses_core_types" COMMAND_ECHO STDOUT COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${BUILD}")
