#pragma once

#include <cstdint>

namespace Korvalith_internal {

// What the project manager is working on.
enum class KV_OperatingMode : int16_t
{
    NotSet = 0,
    OfflineFile = 1,
    Online = 2,
    BcfImportExport = 3,
    CsvImport = 4
};

} // namespace Korvalith_internal
