# Run as a script (cmake -P, by the generating command below): soapcpp2 prints
# a banner on every run, so its output is kept and shown only when it fails.
if(CMAKE_SCRIPT_MODE_FILE)
  # A fixed date (soapcpp2 ignores 0): the stubs carry a time stamp, and they
  # must be the same in every checkout and build for ccache.
  set(ENV{SOURCE_DATE_EPOCH} 1)
  execute_process(COMMAND ${SOAPCPP2} -C -L -x -w -p KvAdmin KorvalithAdminService.h
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "soapcpp2 failed (${result}):\n${output}")
  endif()
  return()
endif()

# Client stubs of the admin web service. soapcpp2 generates them at build time
# from the message header into the build tree; they are never committed and
# are built without the project's warning flags, as a library of their own.
find_program(TOPIQA_SOAPCPP2 soapcpp2 REQUIRED)
pkg_check_modules(GSOAPSSL REQUIRED IMPORTED_TARGET gsoapssl++)

set(admin_soap_header ${PROJECT_SOURCE_DIR}/DataManagement/Core/Communication/AdminService/KorvalithAdminService.h)
set(admin_soap_dir ${PROJECT_BINARY_DIR}/generated/admin-service)
file(MAKE_DIRECTORY ${admin_soap_dir})
add_custom_command(
  OUTPUT ${admin_soap_dir}/KvAdminC.cpp ${admin_soap_dir}/KvAdminClient.cpp ${admin_soap_dir}/KvAdminH.h
         ${admin_soap_dir}/KvAdminStub.h ${admin_soap_dir}/KorvalithAdminService.nsmap
  # Generated from a copy beside the output: the stubs name their input and
  # output paths.
  COMMAND ${CMAKE_COMMAND} -E copy ${admin_soap_header} KorvalithAdminService.h
  COMMAND ${CMAKE_COMMAND} -DSOAPCPP2=${TOPIQA_SOAPCPP2} -P ${CMAKE_CURRENT_LIST_FILE}
  WORKING_DIRECTORY ${admin_soap_dir}
  DEPENDS ${admin_soap_header} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Generating the admin service's SOAP stubs"
  VERBATIM)
# The namespace table, defined once.
file(CONFIGURE OUTPUT ${admin_soap_dir}/KvAdminNamespaces.cpp
     CONTENT "#include \"KorvalithAdminService.nsmap\"\n")

# Shared: the gSOAP runtime calls back into the generated code, so the two must
# be linked together; a static archive is left out of programs that never call
# the service, and their link then fails on the runtime's open references.
add_library(TopiqaAdminSoap SHARED
  ${admin_soap_dir}/KvAdminC.cpp ${admin_soap_dir}/KvAdminClient.cpp ${admin_soap_dir}/KvAdminNamespaces.cpp)
set_source_files_properties(${admin_soap_dir}/KvAdminNamespaces.cpp PROPERTIES
  OBJECT_DEPENDS ${admin_soap_dir}/KorvalithAdminService.nsmap)
target_include_directories(TopiqaAdminSoap SYSTEM PUBLIC ${admin_soap_dir})
target_link_libraries(TopiqaAdminSoap PUBLIC PkgConfig::GSOAPSSL)
