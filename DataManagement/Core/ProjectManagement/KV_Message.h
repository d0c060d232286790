#pragma once

#include <string>

#include "KV_MessageCode.h"
#include "KV_TimeStamp.h"

namespace Korvalith_internal {

class KV_ProjectManager;

// A coded, dated message in the message list of a project or an issue; the
// owner of the list creates and deletes it.
class KV_Message
{
public:
    KV_Message();
    KV_Message(KV_ProjectManager* manager, KV_MessageCode code, const std::wstring& text);

    KV_MessageCode GetCode() const;
    std::wstring GetText() const;
    // The creation time in the display mode the project manager holds now.
    std::wstring GetTimestamp() const;

    void Deactivate();
    bool IsActive() const;

private:
    KV_ProjectManager* m_projectManager;
    std::wstring m_text;
    KV_MessageCode m_code;
    KV_TimeStamp m_created;
    bool m_active;
};

} // namespace Korvalith_internal
