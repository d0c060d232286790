#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Korvalith_internal {

// Kind of picture the server sent for a user (from the response's content type).
enum class AvatarType : std::int32_t
{
    None = 0,
    Svg = 1, // "Content-Type: image/svg+xml"
    Png = 2  // "Content-Type: image/png"
};

// A user's picture as the server sent it. The avatar keeps its own copy of
// the bytes; copies of an avatar share that copy, which is immutable and
// freed with the last avatar that refers to it.
class KV_Avatar
{
public:
    // No picture, not loaded.
    KV_Avatar();
    // Copies size bytes from image (null or size 0: no picture). The caller
    // keeps its buffer.
    KV_Avatar(const unsigned char* image, unsigned size, const AvatarType& type, bool loaded);
    // Takes the bytes over.
    KV_Avatar(std::vector<unsigned char> image, const AvatarType& type, bool loaded);

    // Equal type, size and loaded flag; the bytes are not compared.
    bool operator==(const KV_Avatar& other) const;

    // Copies the smaller of the picture size and length into destination.
    // Throws KV_Exception code NotSet when there is no picture.
    void GetImageBuffer(char* destination, unsigned length) const;
    unsigned GetImageSize() const;
    AvatarType GetType() const;
    bool IsLoaded() const;
    bool HasImage() const;

    // Path suffix of the avatar resource below "/user/<e-mail>".
    static std::string GetUrl();

private:
    std::shared_ptr<const std::vector<unsigned char>> m_image;
    AvatarType m_type = AvatarType::None;
    bool m_loaded = false;
};

} // namespace Korvalith_internal
