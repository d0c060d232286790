/*
 * Converts GUIDs between their 16 raw bytes and text with libuuid, and reads them from a channel.
 */
#include "Guid.h"

#include "Channels.h"

#include <uuid/uuid.h>

#include <cstdio>
#include <cstring>

namespace GS {

Guid::Guid(const UniString& text)
{
    // Bytes are zeroed first, so any text that fails to parse leaves the null GUID.
    bytes.fill(0);
    std::string narrow = text.ToUtf8();
    // A 38-character text in braces is cut to its inner 36 characters before parsing.
    if (narrow.size() == 38 && narrow.front() == '{' && narrow.back() == '}')
        narrow = narrow.substr(1, 36);
    uuid_t parsed;
    if (narrow.size() == 36 && uuid_parse(narrow.c_str(), parsed) == 0)
        std::memcpy(bytes.data(), parsed, 16);
}

Guid Guid::Generate()
{
    uuid_t fresh;
    uuid_generate_random(fresh);
    Guid result;
    std::memcpy(result.bytes.data(), fresh, 16);
    return result;
}

int Guid::Read(IChannel& channel)
{
    // Returns the channel's result unchanged; bytes are filled in place.
    return channel.ReadBin(bytes.data(), bytes.size());
}

bool Guid::IsNull() const
{
    for (const std::uint8_t byte : bytes)
        if (byte != 0)
            return false;
    return true;
}

UniString Guid::ToUniString() const
{
    uuid_t raw;
    std::memcpy(raw, bytes.data(), 16);
    // 37 bytes hold the 36 characters plus the terminating null.
    char text[37];
    uuid_unparse_upper(raw, text);
    return UniString(text);
}

} // namespace GS
