#pragma once

// The host's binary channels: data written to and read from a byte sink or
// source in a byte order set by the channel's protocol.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace GS {

// Protocols: the byte order of numbers ('WW' little-endian, 'MM' big-endian).
const std::uint16_t Protocol_Windows = 0x5757;
const std::uint16_t Protocol_Mac = 0x4D4D;

class OChannel
{
public:
    virtual ~OChannel() = default;
    virtual int WriteBin(const void* data, std::size_t size) = 0;
    void SetOutputProtocol(std::uint16_t value) { protocol = value; }
    std::uint16_t GetOutputProtocol() const { return protocol; }
    // A 32-bit number in the protocol's byte order.
    int Write(std::uint32_t value);

private:
    std::uint16_t protocol = Protocol_Windows;
};

class IChannel
{
public:
    virtual ~IChannel() = default;
    // Reads exactly size bytes; an error when fewer are left.
    virtual int ReadBin(void* data, std::size_t size) = 0;
    void SetInputProtocol(std::uint16_t value) { protocol = value; }
    std::uint16_t GetInputProtocol() const { return protocol; }

private:
    std::uint16_t protocol = Protocol_Windows;
};

// Reads from a block of memory it does not own.
class MemoryIChannel32 : public IChannel
{
public:
    MemoryIChannel32(const void* data, std::size_t size) : bytes(static_cast<const unsigned char*>(data)), left(size) {}
    int ReadBin(void* data, std::size_t size) override;

private:
    const unsigned char* bytes;
    std::size_t left;
};

} // namespace GS
