/*
 * Holds a user's picture bytes behind a shared pointer to an immutable vector, so copying an
 * avatar copies only that pointer. Both constructors leave the pointer null for an empty or absent
 * picture, and every accessor goes through GetImageSize, which reports 0 for a null pointer.
 */
#include "KV_Avatar.h"

#include <algorithm>
#include <cstring>

#include "KV_Exception.h"
#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

KV_Avatar::KV_Avatar() = default;

KV_Avatar::KV_Avatar(const unsigned char* image, unsigned size, const AvatarType& type, bool loaded)
    : m_type(type), m_loaded(loaded)
{
    // A null buffer or a zero size leaves m_image null, so HasImage is false and GetImageBuffer
    // throws.
    if (image && size > 0)
        m_image = std::make_shared<const std::vector<unsigned char>>(image, image + size);
}

KV_Avatar::KV_Avatar(std::vector<unsigned char> image, const AvatarType& type, bool loaded)
    : m_type(type), m_loaded(loaded)
{
    // The size is kept in 32 bits; nothing larger is a user picture.
    if (image.size() > 0xFFFFFFFFu)
        image.resize(0xFFFFFFFFu);
    if (!image.empty())
        m_image = std::make_shared<const std::vector<unsigned char>>(std::move(image));
}

bool KV_Avatar::operator==(const KV_Avatar& other) const
{
    return m_type == other.m_type && GetImageSize() == other.GetImageSize() && m_loaded == other.m_loaded;
}

void KV_Avatar::GetImageBuffer(char* destination, unsigned length) const
{
    if (!HasImage())
        throw KV_Exception(KV_ErrorCode::NotSet, L"No avatar content defined", 0);
    // At most length bytes are copied: a 10-byte picture into a 4-byte destination copies 4, while
    // a 16-byte destination gets only the 10 and the rest of it is left untouched.
    const unsigned count = std::min(GetImageSize(), length);
    if (count > 0)
        std::memcpy(destination, m_image->data(), count);
}

unsigned KV_Avatar::GetImageSize() const
{
    return m_image ? static_cast<unsigned>(m_image->size()) : 0u;
}

AvatarType KV_Avatar::GetType() const
{
    return m_type;
}

bool KV_Avatar::IsLoaded() const
{
    return m_loaded;
}

bool KV_Avatar::HasImage() const
{
    return GetImageSize() != 0;
}

std::string KV_Avatar::GetUrl()
{
    return "/avatar?size=256";
}

} // namespace Korvalith_internal
