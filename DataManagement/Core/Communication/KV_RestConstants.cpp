/*
 * Reads environment settings by name, giving an empty string when unset.
 */
#include "KV_RestConstants.h"

#include <cstdlib>

namespace Korvalith_internal {

std::string ReadSetting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace Korvalith_internal
