#pragma once

#include <string>

namespace Korvalith_internal {

// Where a time stamp without an explicit display mode takes its format from.
// The project manager is one; the model's root object hands it down the
// owner chain, so time stamps need not know the project manager.
class KV_TimeStampFormat
{
public:
    // Display mode 0 to 9 of KV_TimeStamp::GetValue.
    virtual unsigned int GetTimestampFormatMode() const = 0;
    // The user pattern of modes 6 and 7.
    virtual std::wstring GetTimestampFormatString() const = 0;

protected:
    KV_TimeStampFormat() = default;
    KV_TimeStampFormat(const KV_TimeStampFormat&) = default;
    KV_TimeStampFormat& operator=(const KV_TimeStampFormat&) = default;
    ~KV_TimeStampFormat() = default;
};

} // namespace Korvalith_internal
