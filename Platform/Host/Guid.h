#pragma once

#include "UniString.h"

#include <array>
#include <cstdint>

namespace GS {

class IChannel;

// A 128-bit identifier; text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in upper case.
class Guid
{
public:
    Guid() { bytes.fill(0); }
    // Parses the 36-character form, with or without braces; a bad text gives the null GUID.
    explicit Guid(const UniString& text);

    static Guid Generate();
    // Reads the 16 bytes of a GUID from the channel.
    int Read(IChannel& channel);
    bool IsNull() const;
    UniString ToUniString() const;
    bool operator==(const Guid& other) const { return bytes == other.bytes; }
    bool operator!=(const Guid& other) const { return bytes != other.bytes; }
    bool operator<(const Guid& other) const { return bytes < other.bytes; }

    std::array<std::uint8_t, 16> bytes;
};

} // namespace GS
