/*
 * Defines KV_TokenData's defaulted constructor and destructor out of line.
 */
#include "KV_TokenData.h"

namespace Korvalith_internal {

KV_TokenData::KV_TokenData() = default;

KV_TokenData::~KV_TokenData() = default;

} // namespace Korvalith_internal
