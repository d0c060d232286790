/*
 * Holds an area value of an enumeration with a non-owning pointer to its responsible user. The
 * project-copying constructor and Merge both resolve that user by email in the given project.
 */
#include "KV_Area.h"

#include "JsonHelper.h"
#include "KV_HelperFunctions.h"
#include "KV_Project.h"
#include "KV_User.h"

namespace Korvalith_internal {

KV_Area::KV_Area()
{
    m_value = 0;
}

KV_Area::KV_Area(const std::wstring& label, unsigned value, bool active) : KV_Enumeration(label, value, active)
{
}

KV_Area::KV_Area(const std::wstring& label, const std::wstring& stringValue, bool active)
    : KV_Enumeration(label, stringValue, active)
{
}

// The source's user pointer is not copied; the user is looked up by email in the target project.
KV_Area::KV_Area(KV_Project* project, const KV_Area& other) : KV_Enumeration(other)
{
    if (project && other.m_responsibleUser)
        m_responsibleUser = project->GetUserByEmail(other.m_responsibleUser->GetEmail());
}

KV_Area::~KV_Area() = default;

KV_User* KV_Area::GetResponsibleUser() const
{
    return m_responsibleUser;
}

void KV_Area::SetResponsibleUser(KV_User* user)
{
    m_responsibleUser = user;
}

void KV_Area::Merge(KV_Project* project, const rapidjson::Value& value)
{
    NoteChange();
    m_value = NO_VALUE;
    // A bare string changes only the trimmed label; the responsible user and active flag keep
    // their values.
    if (value.IsString())
    {
        std::wstring text;
        JsonHelper::GetAsString(value, text);
        m_label = Trim(text);
        return;
    }
    if (!value.IsObject())
        return;
    MergeIdentity(value);
    std::wstring owner;
    // An absent or empty owner leaves the responsible user as it was; without a project the user
    // is cleared.
    if (JsonHelper::GetAsString(value, "owner", owner) && !owner.empty())
        m_responsibleUser = project ? project->GetUserByEmail(owner) : nullptr;
    JsonHelper::GetAsBool(value, "is_active", m_active);
}

} // namespace Korvalith_internal
