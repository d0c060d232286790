# The data-management library in layers, lowest first. Each layer is a static
# library that links only the layers below it:
#
#   CoreTypes  error type and texts, conversions, time stamps, cells and the
#              tracked-object base, logging (the error type logs itself)
#   Services   files and folders, JSON helper and REST key names, task manager
#   Model      project manager, projects, value lists, issues, comments,
#              viewpoints, snapshots; the server seen through KV_IBcfService
#   Exchange   BCF archive reading and writing
#   Server     REST client, request records, server configuration
#
# Several layers share a folder (ProjectManagement holds core types, the
# project model and the BCF exchange), so a folder's include path cannot tell
# them apart. Each layer is therefore compiled from a folder of links,
# build/layers/<layer>, holding exactly its own headers and sources: a file
# finds only headers of its own layer (beside it) and of the layers below
# (their public include folders), so a wrong-way include fails to compile.
# New files join a folder's layer unless a name pattern below places them.

set(TOPIQA_LAYERS CoreTypes Services Model Exchange Server)

foreach(layer IN LISTS TOPIQA_LAYERS)
  set(TOPIQA_LAYER_FILES_${layer} "")
endforeach()

# topiqa_layer_folder(<folder> <layer> [<other layer> <file-name regex>]...)
# Places the folder's headers and sources in its layer, except the files whose
# names match a regex, which go to the layer named before it.
function(topiqa_layer_folder folder default_layer)
  file(GLOB files CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    get_filename_component(name ${file} NAME)
    set(layer ${default_layer})
    set(rules ${ARGN})
    while(rules)
      list(POP_FRONT rules other pattern)
      if(name MATCHES "${pattern}")
        set(layer ${other})
        break()
      endif()
    endwhile()
    list(APPEND TOPIQA_LAYER_FILES_${layer} ${file})
    set(TOPIQA_LAYER_FILES_${layer} ${TOPIQA_LAYER_FILES_${layer}} PARENT_SCOPE)
  endforeach()
endfunction()

topiqa_layer_folder(CommonCode/conversions CoreTypes)
topiqa_layer_folder(CommonCode/security CoreTypes)
topiqa_layer_folder(DataManagement/Core/Miscellaneous Services
  CoreTypes "^KV_Log(Buffer|Line|Internal)?\\.")
topiqa_layer_folder(DataManagement/Core/ProjectManagement Model
  CoreTypes "^(Conversions|Conversions_ErrorCodes|KV_ControllableData|KV_CreationClock|KV_Data|KV_ErrorMessages|KV_Exception|KV_FeatureId|KV_FieldId|KV_Helper|KV_HelperFunctions|KV_HelperRights|KV_MessageCode|KV_OperatingMode|KV_Operation|KV_OperationStatus|KV_ServerOperationStatus|KV_Stopwatch|KV_TimeStamp|KV_TimeStampFormat|KV_Value)\\."
  Exchange "^(ControllerXMLTree|Zip_Unzip|ArchiveWriter|LoadIssuesHelper|KV_Project_Bcf|KV_BcfVersion)")
topiqa_layer_folder(DataManagement/Core/IssueManagement Model)
# The IDS specification set records are model data the project hands out; only
# their fetching belongs to the server connection.
topiqa_layer_folder(DataManagement/Core/Communication Server
  Services "^KV_RestKeys\\."
  Model "^KV_SpecificationSet\\.")

# Third-party libraries each layer uses itself (the layers below come with it).
set(TOPIQA_LAYER_LIBS_CoreTypes TopiqaPlatform Boost::headers Boost::filesystem Boost::regex
    Boost::date_time OpenSSL::Crypto PkgConfig::UUID Threads::Threads)
set(TOPIQA_LAYER_LIBS_Services RapidJSON::RapidJSON FreeImage::FreeImage)
set(TOPIQA_LAYER_LIBS_Model pugixml::pugixml nlohmann_json::nlohmann_json)
set(TOPIQA_LAYER_LIBS_Exchange PkgConfig::LIBZIP ZLIB::ZLIB)
set(TOPIQA_LAYER_LIBS_Server CURL::libcurl OpenSSL::SSL nlohmann_json::nlohmann_json Korvalith_Login
    TopiqaAdminSoap)

set(below "")
foreach(layer IN LISTS TOPIQA_LAYERS)
  set(dir ${CMAKE_BINARY_DIR}/layers/${layer})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  set(sources "")
  foreach(file IN LISTS TOPIQA_LAYER_FILES_${layer})
    get_filename_component(name ${file} NAME)
    if(EXISTS ${dir}/${name})
      message(FATAL_ERROR "Two files named ${name} in layer ${layer}")
    endif()
    file(CREATE_LINK ${file} ${dir}/${name} SYMBOLIC)
    if(name MATCHES "\\.cpp$")
      list(APPEND sources ${dir}/${name})
    endif()
  endforeach()

  add_library(Topiqa${layer} STATIC ${sources})
  target_include_directories(Topiqa${layer} PUBLIC ${dir})
  target_link_libraries(Topiqa${layer}
    PRIVATE topiqa_warnings
    PUBLIC ${below} ${TOPIQA_LAYER_LIBS_${layer}})
  set(below Topiqa${layer})
endforeach()

# The whole library, for programs and tests that use all of it.
add_library(DataManagement INTERFACE)
target_link_libraries(DataManagement INTERFACE ${below})
