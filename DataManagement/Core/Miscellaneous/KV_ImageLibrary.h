#pragma once

// Reference count around the image library's initialisation: the first user
// initialises it, the last one releases it. Every InitializeImageLib needs
// one matching DeInitializeImageLib.
void InitializeImageLib();
void DeInitializeImageLib();

// The current number of users (for diagnostics).
int GetImageLibUserCount();

namespace Korvalith_internal {
using ::DeInitializeImageLib;
using ::GetImageLibUserCount;
using ::InitializeImageLib;
}
