#include "KV_Message.h"

#include "KV_ProjectManager.h"

namespace Korvalith_internal {

namespace {
// Shown when no project manager gives a display mode: ISO 8601 in UTC, as a
// time stamp without a project manager reads itself.
const unsigned DEFAULT_DISPLAY_MODE = 1;
} // namespace

KV_Message::KV_Message()
    : m_projectManager(nullptr), m_text(), m_code(MessageInfo), m_created(), m_active(true)
{
}

KV_Message::KV_Message(KV_ProjectManager* manager, KV_MessageCode code, const std::wstring& text)
    : m_projectManager(manager), m_text(text), m_code(code), m_created(), m_active(true)
{
}

KV_MessageCode KV_Message::GetCode() const
{
    return m_code;
}

std::wstring KV_Message::GetText() const
{
    return m_text;
}

std::wstring KV_Message::GetTimestamp() const
{
    const unsigned mode = m_projectManager ? m_projectManager->GetTimestampFormatMode() : DEFAULT_DISPLAY_MODE;
    return m_created.GetValue(mode);
}

void KV_Message::Deactivate()
{
    m_active = false;
}

bool KV_Message::IsActive() const
{
    return m_active;
}

} // namespace Korvalith_internal
