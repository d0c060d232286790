#pragma once

#include <cstring>

// Settings read from the environment that hold secrets. Programs we start get
// an environment without them; this is the one list of their names.
namespace Platform {

inline constexpr const char* SECRET_SETTINGS[] = {
    "TOPIQA_CLIENT_SECRET",
    "TOPIQA_ADMIN_SERVICE_CREDENTIAL",
    "TOPIQA_SCRAMBLER_KEY",
};

// True when an environment entry ("NAME=value", or a bare name) names a secret setting.
inline bool IsSecretSetting(const char* entry)
{
    const size_t length = std::strcspn(entry, "=");
    for (const char* name : SECRET_SETTINGS)
        if (std::strlen(name) == length && std::strncmp(entry, name, length) == 0)
            return true;
    return false;
}

} // namespace Platform
