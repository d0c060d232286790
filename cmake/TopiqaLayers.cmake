# The data-management library in layers, lowest first. Each layer is a static
# library that links only the layers below it:
#
#   CoreTypes  error type and texts, conversions, time stamps, cells and the
#              tracked-object base, logging (the error type logs itself)
#   Services   files and folders, JSON helper and REST key names, task manager,
#              work pool
#   Model      project manager, projects, value lists, issues, comments,
#              viewpoints, snapshots, specification sets; the server seen through
#              KV_IBcfDataService and KV_IBcfConnection
#   Exchange   BCF archive reading and writing
#   Server     REST client, request records, server configuration
#
# Several layers share a folder (ProjectManagement holds core types, the
# project model and the BCF exchange), so a folder's include path cannot tell
# them apart. Each layer is therefore compiled from a folder of links,
# build/layers/<layer>, holding exactly its own headers and sources: a file
# finds only headers of its own layer (beside it) and of the layers below
# (their public include folders), so a wrong-way include fails to compile.
#
# Every header and source of the layer folders is named once below, in the
# list of its layer; configure stops on a file that is in no list, so a new
# file's layer is always a decision.

set(TOPIQA_LAYERS CoreTypes Services Model Exchange Server)

# Files of those folders that are compiled in no layer: the admin service's
# message header is soapcpp2's input (cmake/TopiqaAdminSoap.cmake).
set(TOPIQA_LAYER_FREE_FILES
  DataManagement/Core/Communication/AdminService/KorvalithAdminService.h)

set(TOPIQA_LAYER_FILES_CoreTypes
  CommonCode/conversions/StringConversions.cpp
  CommonCode/conversions/StringConversions.h
  CommonCode/security/Encryption.cpp
  CommonCode/security/Encryption.h
  DataManagement/Core/Miscellaneous/KV_Log.cpp
  DataManagement/Core/Miscellaneous/KV_Log.h
  DataManagement/Core/Miscellaneous/KV_LogBuffer.cpp
  DataManagement/Core/Miscellaneous/KV_LogBuffer.h
  DataManagement/Core/Miscellaneous/KV_LogInternal.cpp
  DataManagement/Core/Miscellaneous/KV_LogInternal.h
  DataManagement/Core/Miscellaneous/KV_LogLine.cpp
  DataManagement/Core/Miscellaneous/KV_LogLine.h
  DataManagement/Core/ProjectManagement/Conversions.cpp
  DataManagement/Core/ProjectManagement/Conversions.h
  DataManagement/Core/ProjectManagement/Conversions_ErrorCodes.cpp
  DataManagement/Core/ProjectManagement/KV_AllowedOperations.h
  DataManagement/Core/ProjectManagement/KV_ControllableData.cpp
  DataManagement/Core/ProjectManagement/KV_ControllableData.h
  DataManagement/Core/ProjectManagement/KV_CreationClock.cpp
  DataManagement/Core/ProjectManagement/KV_CreationClock.h
  DataManagement/Core/ProjectManagement/KV_Data.cpp
  DataManagement/Core/ProjectManagement/KV_Data.h
  DataManagement/Core/ProjectManagement/KV_ErrorMessages.h
  DataManagement/Core/ProjectManagement/KV_Exception.cpp
  DataManagement/Core/ProjectManagement/KV_Exception.h
  DataManagement/Core/ProjectManagement/KV_FeatureId.h
  DataManagement/Core/ProjectManagement/KV_FieldId.h
  DataManagement/Core/ProjectManagement/KV_Helper.cpp
  DataManagement/Core/ProjectManagement/KV_Helper.h
  DataManagement/Core/ProjectManagement/KV_HelperFunctions.cpp
  DataManagement/Core/ProjectManagement/KV_HelperFunctions.h
  DataManagement/Core/ProjectManagement/KV_HelperRights.cpp
  DataManagement/Core/ProjectManagement/KV_MessageCode.cpp
  DataManagement/Core/ProjectManagement/KV_MessageCode.h
  DataManagement/Core/ProjectManagement/KV_OperatingMode.h
  DataManagement/Core/ProjectManagement/KV_Operation.h
  DataManagement/Core/ProjectManagement/KV_OperationStatus.cpp
  DataManagement/Core/ProjectManagement/KV_OperationStatus.h
  DataManagement/Core/ProjectManagement/KV_PointerList.h
  DataManagement/Core/ProjectManagement/KV_ServerOperationStatus.h
  DataManagement/Core/ProjectManagement/KV_Stopwatch.cpp
  DataManagement/Core/ProjectManagement/KV_Stopwatch.h
  DataManagement/Core/ProjectManagement/KV_TimeStamp.cpp
  DataManagement/Core/ProjectManagement/KV_TimeStamp.h
  DataManagement/Core/ProjectManagement/KV_TimeStampFormat.h
  DataManagement/Core/ProjectManagement/KV_Value.h
  )

set(TOPIQA_LAYER_FILES_Services
  DataManagement/Core/Communication/KV_RestKeys.cpp
  DataManagement/Core/Communication/KV_RestKeys.h
  DataManagement/Core/Communication/KV_TopicRecord.cpp
  DataManagement/Core/Communication/KV_TopicRecord.h
  DataManagement/Core/Miscellaneous/FileHandler.cpp
  DataManagement/Core/Miscellaneous/FileHandler.h
  DataManagement/Core/Miscellaneous/JsonHelper.cpp
  DataManagement/Core/Miscellaneous/JsonHelper.h
  DataManagement/Core/Miscellaneous/KV_ArchiveFiles.cpp
  DataManagement/Core/Miscellaneous/KV_ArchiveFiles.h
  DataManagement/Core/Miscellaneous/KV_Directory.cpp
  DataManagement/Core/Miscellaneous/KV_Directory.h
  DataManagement/Core/Miscellaneous/KV_File.cpp
  DataManagement/Core/Miscellaneous/KV_File.h
  DataManagement/Core/Miscellaneous/KV_FileAcl.cpp
  DataManagement/Core/Miscellaneous/KV_FileAcl.h
  DataManagement/Core/Miscellaneous/KV_FolderLock.cpp
  DataManagement/Core/Miscellaneous/KV_FolderLock.h
  DataManagement/Core/Miscellaneous/KV_FolderRemover.cpp
  DataManagement/Core/Miscellaneous/KV_FolderRemover.h
  DataManagement/Core/Miscellaneous/KV_ImageFunctions.cpp
  DataManagement/Core/Miscellaneous/KV_ImageFunctions.h
  DataManagement/Core/Miscellaneous/KV_ImageLibrary.cpp
  DataManagement/Core/Miscellaneous/KV_ImageLibrary.h
  DataManagement/Core/Miscellaneous/KV_OwnFolder.cpp
  DataManagement/Core/Miscellaneous/KV_OwnFolder.h
  DataManagement/Core/Miscellaneous/KV_OwnerOnlyFolder.cpp
  DataManagement/Core/Miscellaneous/KV_OwnerOnlyFolder.h
  DataManagement/Core/Miscellaneous/KV_PrivateCopy.cpp
  DataManagement/Core/Miscellaneous/KV_PrivateCopy.h
  DataManagement/Core/Miscellaneous/KV_SaveTarget.cpp
  DataManagement/Core/Miscellaneous/KV_SaveTarget.h
  DataManagement/Core/Miscellaneous/KV_Task.cpp
  DataManagement/Core/Miscellaneous/KV_Task.h
  DataManagement/Core/Miscellaneous/KV_TaskManager.cpp
  DataManagement/Core/Miscellaneous/KV_TaskManager.h
  DataManagement/Core/Miscellaneous/KV_TaskTest.cpp
  DataManagement/Core/Miscellaneous/KV_TaskTest.h
  DataManagement/Core/Miscellaneous/KV_TemporaryFileRecord.cpp
  DataManagement/Core/Miscellaneous/KV_TemporaryFileRecord.h
  DataManagement/Core/Miscellaneous/KV_UserDataFolder.cpp
  DataManagement/Core/Miscellaneous/KV_UserDataFolder.h
  DataManagement/Core/Miscellaneous/KV_WorkPool.cpp
  DataManagement/Core/Miscellaneous/KV_WorkPool.h
  )

set(TOPIQA_LAYER_FILES_Model
  DataManagement/Core/Communication/KV_SpecificationSet.cpp
  DataManagement/Core/Communication/KV_SpecificationSet.h
  DataManagement/Core/IssueManagement/KV_2DPoint.cpp
  DataManagement/Core/IssueManagement/KV_2DPoint.h
  DataManagement/Core/IssueManagement/KV_3DPoint.cpp
  DataManagement/Core/IssueManagement/KV_3DPoint.h
  DataManagement/Core/IssueManagement/KV_Annotation.cpp
  DataManagement/Core/IssueManagement/KV_Annotation.h
  DataManagement/Core/IssueManagement/KV_BimSnippet.cpp
  DataManagement/Core/IssueManagement/KV_BimSnippet.h
  DataManagement/Core/IssueManagement/KV_CellMerge.h
  DataManagement/Core/IssueManagement/KV_ClippingPlane.cpp
  DataManagement/Core/IssueManagement/KV_ClippingPlane.h
  DataManagement/Core/IssueManagement/KV_Comment.cpp
  DataManagement/Core/IssueManagement/KV_Comment.h
  DataManagement/Core/IssueManagement/KV_Component.cpp
  DataManagement/Core/IssueManagement/KV_Component.h
  DataManagement/Core/IssueManagement/KV_ComponentIterator.cpp
  DataManagement/Core/IssueManagement/KV_ComponentIterator.h
  DataManagement/Core/IssueManagement/KV_ComponentStore.cpp
  DataManagement/Core/IssueManagement/KV_ComponentStore.h
  DataManagement/Core/IssueManagement/KV_Dimension.cpp
  DataManagement/Core/IssueManagement/KV_Dimension.h
  DataManagement/Core/IssueManagement/KV_IfcFile.cpp
  DataManagement/Core/IssueManagement/KV_IfcFile.h
  DataManagement/Core/IssueManagement/KV_Issue.cpp
  DataManagement/Core/IssueManagement/KV_Issue.h
  DataManagement/Core/IssueManagement/KV_IssuePublishType.h
  DataManagement/Core/IssueManagement/KV_Issue_Comments.cpp
  DataManagement/Core/IssueManagement/KV_Issue_Dates.cpp
  DataManagement/Core/IssueManagement/KV_Issue_Lists.cpp
  DataManagement/Core/IssueManagement/KV_Issue_Merge.cpp
  DataManagement/Core/IssueManagement/KV_Issue_Messages.cpp
  DataManagement/Core/IssueManagement/KV_Issue_Publish.cpp
  DataManagement/Core/IssueManagement/KV_Issue_Rights.cpp
  DataManagement/Core/IssueManagement/KV_Issue_ViewPoints.cpp
  DataManagement/Core/IssueManagement/KV_Line.cpp
  DataManagement/Core/IssueManagement/KV_Line.h
  DataManagement/Core/IssueManagement/KV_MemoryFile.cpp
  DataManagement/Core/IssueManagement/KV_MemoryFile.h
  DataManagement/Core/IssueManagement/KV_SnapShot.cpp
  DataManagement/Core/IssueManagement/KV_SnapShot.h
  DataManagement/Core/IssueManagement/KV_TaskCacheSnapShotThumbnail.cpp
  DataManagement/Core/IssueManagement/KV_TaskCacheSnapShotThumbnail.h
  DataManagement/Core/IssueManagement/KV_TaskPublishIssue.cpp
  DataManagement/Core/IssueManagement/KV_TaskPublishIssue.h
  DataManagement/Core/IssueManagement/KV_ViewPoint.cpp
  DataManagement/Core/IssueManagement/KV_ViewPoint.h
  DataManagement/Core/IssueManagement/KV_ViewPoint_Components.cpp
  DataManagement/Core/IssueManagement/KV_ViewPoint_Geometry.cpp
  DataManagement/Core/IssueManagement/KV_ViewPoint_Loading.cpp
  DataManagement/Core/IssueManagement/KV_ViewPoint_Merge.cpp
  DataManagement/Core/IssueManagement/KV_ViewPoint_Publish.cpp
  DataManagement/Core/IssueManagement/KV_ViewpointLoadingOption.h
  DataManagement/Core/ProjectManagement/AddOnIssueSelectionFilter.h
  DataManagement/Core/ProjectManagement/JsonConversions.cpp
  DataManagement/Core/ProjectManagement/JsonConversions.h
  DataManagement/Core/ProjectManagement/KV_ActiveUserInfo.h
  DataManagement/Core/ProjectManagement/KV_Area.cpp
  DataManagement/Core/ProjectManagement/KV_Area.h
  DataManagement/Core/ProjectManagement/KV_Avatar.cpp
  DataManagement/Core/ProjectManagement/KV_Avatar.h
  DataManagement/Core/ProjectManagement/KV_ConnectMode.h
  DataManagement/Core/ProjectManagement/KV_Enumeration.cpp
  DataManagement/Core/ProjectManagement/KV_Enumeration.h
  DataManagement/Core/ProjectManagement/KV_EnumerationIndex.h
  DataManagement/Core/ProjectManagement/KV_Feature.cpp
  DataManagement/Core/ProjectManagement/KV_Feature.h
  DataManagement/Core/ProjectManagement/KV_Field.cpp
  DataManagement/Core/ProjectManagement/KV_Field.h
  DataManagement/Core/ProjectManagement/KV_HelperValueLists.cpp
  DataManagement/Core/ProjectManagement/KV_IAdminService.h
  DataManagement/Core/ProjectManagement/KV_IBcfConnection.h
  DataManagement/Core/ProjectManagement/KV_IBcfDataService.h
  DataManagement/Core/ProjectManagement/KV_IBcfService.h
  DataManagement/Core/ProjectManagement/KV_IProject.h
  DataManagement/Core/ProjectManagement/KV_IProjectManager.h
  DataManagement/Core/ProjectManagement/KV_Message.cpp
  DataManagement/Core/ProjectManagement/KV_Message.h
  DataManagement/Core/ProjectManagement/KV_Milestone.cpp
  DataManagement/Core/ProjectManagement/KV_Milestone.h
  DataManagement/Core/ProjectManagement/KV_PositionIndex.h
  DataManagement/Core/ProjectManagement/KV_Project.cpp
  DataManagement/Core/ProjectManagement/KV_Project.h
  DataManagement/Core/ProjectManagement/KV_ProjectManager.cpp
  DataManagement/Core/ProjectManagement/KV_ProjectManager.h
  DataManagement/Core/ProjectManagement/KV_ProjectManager_Connection.cpp
  DataManagement/Core/ProjectManagement/KV_ProjectManager_Version.cpp
  DataManagement/Core/ProjectManagement/KV_ProjectManager_Versions.cpp
  DataManagement/Core/ProjectManagement/KV_Project_Extensions.cpp
  DataManagement/Core/ProjectManagement/KV_Project_Issues.cpp
  DataManagement/Core/ProjectManagement/KV_Project_Refresh.cpp
  DataManagement/Core/ProjectManagement/KV_Project_Users.cpp
  DataManagement/Core/ProjectManagement/KV_Project_ValueLists.cpp
  DataManagement/Core/ProjectManagement/KV_TaskGetAvailableVersionInfo.cpp
  DataManagement/Core/ProjectManagement/KV_TaskGetAvailableVersionInfo.h
  DataManagement/Core/ProjectManagement/KV_TaskRefreshProject.cpp
  DataManagement/Core/ProjectManagement/KV_TaskRefreshProject.h
  DataManagement/Core/ProjectManagement/KV_User.cpp
  DataManagement/Core/ProjectManagement/KV_User.h
  DataManagement/Core/ProjectManagement/KV_UserPtr.cpp
  DataManagement/Core/ProjectManagement/KV_UserPtr.h
  )

set(TOPIQA_LAYER_FILES_Exchange
  DataManagement/Core/ProjectManagement/ArchiveWriter.cpp
  DataManagement/Core/ProjectManagement/ArchiveWriter.h
  DataManagement/Core/ProjectManagement/ControllerXMLTree.h
  DataManagement/Core/ProjectManagement/ControllerXMLTreeDiskSink.cpp
  DataManagement/Core/ProjectManagement/ControllerXMLTreeDiskSink.h
  DataManagement/Core/ProjectManagement/ControllerXMLTreeFolderParts.cpp
  DataManagement/Core/ProjectManagement/ControllerXMLTreeFolderParts.h
  DataManagement/Core/ProjectManagement/ControllerXMLTreeHelpers.cpp
  DataManagement/Core/ProjectManagement/ControllerXMLTreeHelpers.h
  DataManagement/Core/ProjectManagement/ControllerXMLTreePartSource.h
  DataManagement/Core/ProjectManagement/ControllerXMLTreeSink.cpp
  DataManagement/Core/ProjectManagement/ControllerXMLTreeSink.h
  DataManagement/Core/ProjectManagement/ControllerXMLTreeTopicParts.cpp
  DataManagement/Core/ProjectManagement/ControllerXMLTreeTopicParts.h
  DataManagement/Core/ProjectManagement/ControllerXMLTree_FixUps.cpp
  DataManagement/Core/ProjectManagement/ControllerXMLTree_Markup.cpp
  DataManagement/Core/ProjectManagement/ControllerXMLTree_Root.cpp
  DataManagement/Core/ProjectManagement/ControllerXMLTree_TopicWriter.cpp
  DataManagement/Core/ProjectManagement/ControllerXMLTree_Visualization.cpp
  DataManagement/Core/ProjectManagement/KV_BcfVersion.h
  DataManagement/Core/ProjectManagement/KV_Project_Bcf.cpp
  DataManagement/Core/ProjectManagement/LoadIssuesHelper.cpp
  DataManagement/Core/ProjectManagement/LoadIssuesHelper.h
  DataManagement/Core/ProjectManagement/Zip_Unzip.cpp
  DataManagement/Core/ProjectManagement/Zip_Unzip.h
  DataManagement/Core/ProjectManagement/Zip_UnzipBufferedTarget.cpp
  DataManagement/Core/ProjectManagement/Zip_UnzipBufferedTarget.h
  DataManagement/Core/ProjectManagement/Zip_UnzipDirectWriter.cpp
  DataManagement/Core/ProjectManagement/Zip_UnzipDirectWriter.h
  DataManagement/Core/ProjectManagement/Zip_UnzipInternal.cpp
  DataManagement/Core/ProjectManagement/Zip_UnzipInternal.h
  DataManagement/Core/ProjectManagement/Zip_UnzipParallelDeflate.cpp
  DataManagement/Core/ProjectManagement/Zip_UnzipParallelDeflate.h
  DataManagement/Core/ProjectManagement/Zip_UnzipPreparedPictures.cpp
  DataManagement/Core/ProjectManagement/Zip_UnzipPreparedPictures.h
  DataManagement/Core/ProjectManagement/Zip_UnzipReading.cpp
  DataManagement/Core/ProjectManagement/Zip_UnzipWriting.cpp
  )

set(TOPIQA_LAYER_FILES_Server
  DataManagement/Core/Communication/JsonHelper_ServerRecords.cpp
  DataManagement/Core/Communication/KV_AuthorizationManager.cpp
  DataManagement/Core/Communication/KV_AuthorizationManager.h
  DataManagement/Core/Communication/KV_BcfApi.cpp
  DataManagement/Core/Communication/KV_BcfApi.h
  DataManagement/Core/Communication/KV_BcfApiSessionManager.cpp
  DataManagement/Core/Communication/KV_BcfApiSessionManager.h
  DataManagement/Core/Communication/KV_BcfApi_Ids.cpp
  DataManagement/Core/Communication/KV_BcfApi_Projects.cpp
  DataManagement/Core/Communication/KV_BcfApi_Publish.cpp
  DataManagement/Core/Communication/KV_BcfApi_Results.cpp
  DataManagement/Core/Communication/KV_BcfApi_Topics.cpp
  DataManagement/Core/Communication/KV_BcfApi_Urls.cpp
  DataManagement/Core/Communication/KV_BcfApi_ViewPoints.cpp
  DataManagement/Core/Communication/KV_BcfServiceConfiguration.cpp
  DataManagement/Core/Communication/KV_BcfServiceConfiguration.h
  DataManagement/Core/Communication/KV_HttpRequestHandler.cpp
  DataManagement/Core/Communication/KV_HttpRequestHandler.h
  DataManagement/Core/Communication/KV_HttpSession.cpp
  DataManagement/Core/Communication/KV_HttpSession.h
  DataManagement/Core/Communication/KV_IBcfApi.h
  DataManagement/Core/Communication/KV_IdsApiExecutor.cpp
  DataManagement/Core/Communication/KV_IdsApiExecutor.h
  DataManagement/Core/Communication/KV_RequestData.cpp
  DataManagement/Core/Communication/KV_RequestData.h
  DataManagement/Core/Communication/KV_RestConstants.cpp
  DataManagement/Core/Communication/KV_RestConstants.h
  DataManagement/Core/Communication/KV_TokenData.cpp
  DataManagement/Core/Communication/KV_TokenData.h
  DataManagement/Core/Communication/KV_WebService.cpp
  DataManagement/Core/Communication/KV_WebService.h
  )

# Third-party libraries each layer uses itself (the layers below come with it).
# libdeflate inflates whole parts read into memory, faster than zlib's streams.
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
# No libcrypto below the server layer (random secrets come from the kernel).
set(TOPIQA_LAYER_LIBS_CoreTypes TopiqaPlatform Boost::headers Boost::filesystem Boost::date_time
    PkgConfig::UUID Threads::Threads)
# The picture library is loaded when a picture is first looked at
# (KV_ImageFunctions), not linked: only its header is used here.
set(TOPIQA_LAYER_LIBS_Services RapidJSON::RapidJSON ${CMAKE_DL_LIBS})
set(TOPIQA_LAYER_LIBS_Model pugixml::pugixml nlohmann_json::nlohmann_json)
set(TOPIQA_LAYER_LIBS_Exchange PkgConfig::LIBZIP ZLIB::ZLIB PkgConfig::LIBDEFLATE)
set(TOPIQA_LAYER_LIBS_Server CURL::libcurl OpenSSL::SSL OpenSSL::Crypto nlohmann_json::nlohmann_json Korvalith_Login
    TopiqaAdminSoap)

# Each listed file exists and is listed once; each file of the folders is listed.
set(listed "")
foreach(layer IN LISTS TOPIQA_LAYERS)
  foreach(file IN LISTS TOPIQA_LAYER_FILES_${layer})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${file})
      message(FATAL_ERROR "${file} is listed in TOPIQA_LAYER_FILES_${layer} (cmake/TopiqaLayers.cmake) "
                          "but does not exist: remove it from the list.")
    endif()
    if(DEFINED layer_of_${file})
      message(FATAL_ERROR "${file} is listed in TOPIQA_LAYER_FILES_${layer_of_${file}} and in "
                          "TOPIQA_LAYER_FILES_${layer} (cmake/TopiqaLayers.cmake): keep it in one.")
    endif()
    set(layer_of_${file} ${layer})
  endforeach()
endforeach()
foreach(file IN LISTS TOPIQA_LAYER_FREE_FILES)
  set(layer_of_${file} none)
endforeach()
file(GLOB_RECURSE present CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/DataManagement/*.h ${PROJECT_SOURCE_DIR}/DataManagement/*.cpp
  ${PROJECT_SOURCE_DIR}/CommonCode/*.h ${PROJECT_SOURCE_DIR}/CommonCode/*.cpp)
foreach(file IN LISTS present)
  if(NOT DEFINED layer_of_${file})
    # The layers of the folder's other files, the likely choices.
    get_filename_component(folder ${file} DIRECTORY)
    set(choices "")
    foreach(layer IN LISTS TOPIQA_LAYERS)
      foreach(other IN LISTS TOPIQA_LAYER_FILES_${layer})
        get_filename_component(other_folder ${other} DIRECTORY)
        if(other_folder STREQUAL folder)
          list(APPEND choices TOPIQA_LAYER_FILES_${layer})
          break()
        endif()
      endforeach()
    endforeach()
    if(choices)
      list(JOIN choices " or " choices)
      set(choices " (the folder's other files are in ${choices})")
    endif()
    message(FATAL_ERROR "${file} is in no layer: add it to the file list of its layer, "
                        "TOPIQA_LAYER_FILES_<layer> in cmake/TopiqaLayers.cmake${choices}.")
  endif()
endforeach()

set(below "")
foreach(layer IN LISTS TOPIQA_LAYERS)
  set(dir ${PROJECT_BINARY_DIR}/layers/${layer})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  set(sources "")
  foreach(file IN LISTS TOPIQA_LAYER_FILES_${layer})
    get_filename_component(name ${file} NAME)
    if(EXISTS ${dir}/${name})
      message(FATAL_ERROR "Two files named ${name} in layer ${layer}")
    endif()
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${file} ${dir}/${name} SYMBOLIC)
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
