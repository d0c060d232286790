#include "KV_RestKeys.h"

namespace Korvalith_internal {

namespace {

// Narrow names of the sync-object base, kept to this file: no request body
// of the system carries them.
[[maybe_unused]] const std::string N_BCFAPI_SYNCOBJECTBASE_GUID = "guid";
[[maybe_unused]] const std::string N_BCFAPI_SYNCOBJECTBASE_CREATION_DATE = "creation_date";
[[maybe_unused]] const std::string N_BCFAPI_SYNCOBJECTBASE_CREATION_AUTHOR = "creation_author";
[[maybe_unused]] const std::string N_BCFAPI_SYNCOBJECTBASE_MODIFIED_DATE = "modified_date";
[[maybe_unused]] const std::string N_BCFAPI_SYNCOBJECTBASE_MODIFIED_AUTHOR = "modified_author";
[[maybe_unused]] const std::string N_BCFAPI_SYNCOBJECTBASE_NAME = "name";
[[maybe_unused]] const std::string N_BCFAPI_SYNCOBJECTBASE_DESCRIPTION = "description";
[[maybe_unused]] const std::string N_BCFAPI_SYNCOBJECTBASE_IS_DELETED = "is_deleted";
[[maybe_unused]] const std::string N_BCFAPI_SYNCOBJECTBASE_AUTHORIZATION = "authorization";
[[maybe_unused]] const std::string N_BCFAPI_SYNCOBJECTBASE_RETRIEVED_ON = "retrieved_on";

} // namespace

} // namespace Korvalith_internal
