#pragma once

#include "Channels.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace IO {

// An output channel that digests what is written to it (MD5, for change detection only).
class MD5Channel : public GS::OChannel
{
public:
    MD5Channel();
    ~MD5Channel();
    MD5Channel(const MD5Channel&) = delete;
    MD5Channel& operator=(const MD5Channel&) = delete;

    int WriteBin(const void* data, std::size_t size) override;
    // The digest of everything written; the channel starts afresh afterwards.
    std::array<std::uint8_t, 16> Finish();

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace IO
