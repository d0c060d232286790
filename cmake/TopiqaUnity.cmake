# Unity builds whose batch files include their sources by RELATIVE paths.
#
# CMake's own unity files name each source by its absolute path, so a clone at
# another path (every CI run is a fresh clone) misses the compiler cache for
# all of them. Here each target's C++ sources are split into batches of
# TOPIQA_UNITY_BATCH_SIZE, written under the target's build folder as
# unity-<target>/batch-<n>.cpp with `#include "<path relative to the batch>"`,
# and the target compiles the batches instead. Sources the target compiles in a
# way of their own stay apart: generated ones, C sources, and those with
# per-source flags, definitions, include folders or dependencies.
#
# With TOPIQA_UNITY_BUILD on, every target of the project is built so, except
# the ones that turn UNITY_BUILD off.

option(TOPIQA_UNITY_BUILD "Build the libraries and programs in batches of sources" ${CMAKE_UNITY_BUILD})
set(TOPIQA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")

# Source properties that give a source a compile of its own.
set(TOPIQA_UNITY_OWN_PROPERTIES
  GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES OBJECT_DEPENDS
  SKIP_UNITY_BUILD_INCLUSION SKIP_PRECOMPILE_HEADERS HEADER_FILE_ONLY)

# topiqa_unity_target(<target>): compiles the target's C++ sources in batches.
function(topiqa_unity_target target)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(sources ${target} SOURCES)
  # CMake's own unity build would name the sources by absolute paths.
  set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
  set(batch_dir ${binary_dir}/unity-${target})
  set(kept "")
  set(batched "")
  foreach(source IN LISTS sources)
    set(own FALSE)
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      set(own TRUE)
    else()
      foreach(property IN LISTS TOPIQA_UNITY_OWN_PROPERTIES)
        get_property(value SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY ${property})
        if(value)
          set(own TRUE)
          break()
        endif()
      endforeach()
      # CMake sets the language of each source it has seen.
      get_property(language SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY LANGUAGE)
      if(language AND NOT language STREQUAL "CXX")
        set(own TRUE)
      endif()
    endif()
    if(own)
      list(APPEND kept ${source})
    else()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      list(APPEND batched ${path})
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()

  set(batches "")
  set(content "")
  set(in_batch 0)
  set(index 0)
  foreach(path IN LISTS batched)
    file(RELATIVE_PATH relative ${batch_dir} ${path})
    string(APPEND content "#include \"${relative}\"\n")
    # A source's own macros end with it, as they would in a compile of its own.
    file(STRINGS ${path} defines REGEX "^[ \t]*#[ \t]*define[ \t]+[A-Za-z_]")
    foreach(define IN LISTS defines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*).*" "\\1" macro "${define}")
      string(APPEND content "#undef ${macro}\n")
    endforeach()
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL TOPIQA_UNITY_BATCH_SIZE)
      # CONFIGURE writes only a changed file, so an unchanged batch keeps its
      # time stamp and an incremental build stays incremental.
      file(CONFIGURE OUTPUT ${batch_dir}/batch-${index}.cpp CONTENT "${content}")
      list(APPEND batches ${batch_dir}/batch-${index}.cpp)
      set(content "")
      set(in_batch 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  if(content)
    file(CONFIGURE OUTPUT ${batch_dir}/batch-${index}.cpp CONTENT "${content}")
    list(APPEND batches ${batch_dir}/batch-${index}.cpp)
  endif()
  # Batches left over from a target that had more sources before.
  file(GLOB stale ${batch_dir}/batch-*.cpp)
  list(REMOVE_ITEM stale ${batches})
  if(stale)
    file(REMOVE ${stale})
  endif()

  # A changed source rebuilds its batch through the compiler's dependency
  # list, as a changed header would.
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
endfunction()

# topiqa_unity_directory(<folder>): batches every target of the folder and the
# folders below it that leaves UNITY_BUILD on or unset.
function(topiqa_unity_directory directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(unity ${target} UNITY_BUILD)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       AND (unity STREQUAL "unity-NOTFOUND" OR unity))
      topiqa_unity_target(${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    topiqa_unity_directory(${subdirectory})
  endforeach()
endfunction()

if(TOPIQA_UNITY_BUILD)
  # At the end of this folder's CMakeLists.txt, when every target has its sources.
  cmake_language(DEFER CALL topiqa_unity_directory ${CMAKE_CURRENT_SOURCE_DIR})
endif()
