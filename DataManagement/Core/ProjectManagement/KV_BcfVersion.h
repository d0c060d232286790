#pragma once

namespace Korvalith_internal {

// BCF archive version. The values are ordered: below 3 are the 1.x formats,
// 3 and above the 2.x formats; 0 (unknown) counts as below every version.
enum KV_BcfVersion : int
{
    KV_BcfVersion_Unknown = 0,
    KV_BcfVersion_1_0 = 1,
    KV_BcfVersion_1_1 = 2,
    KV_BcfVersion_2_0 = 3,
    KV_BcfVersion_2_1 = 4
};

} // namespace Korvalith_internal
