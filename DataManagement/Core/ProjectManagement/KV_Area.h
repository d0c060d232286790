#pragma once

#include "KV_Enumeration.h"

namespace Korvalith_internal {

class KV_Project;
class KV_User;

// A project area: a value-list entry with a responsible user of the same project.
class KV_Area : public KV_Enumeration
{
public:
    // Value 0, no responsible user.
    KV_Area();
    KV_Area(const std::wstring& label, unsigned value, bool active);
    KV_Area(const std::wstring& label, const std::wstring& stringValue, bool active);
    // Copy into another project: the responsible user is that project's user
    // with the same e-mail, or none.
    KV_Area(KV_Project* project, const KV_Area& other);
    KV_Area(const KV_Area&) = default;
    KV_Area& operator=(const KV_Area&) = default;
    ~KV_Area() override;

    KV_User* GetResponsibleUser() const;
    // Re-links the area when its project's users are replaced.
    void SetResponsibleUser(KV_User* user);

    // As the plain entry merge, but a plain string is trimmed and only sets the
    // label, "owner" names the responsible user by e-mail, and the default
    // flag is never read.
    void Merge(KV_Project* project, const rapidjson::Value& value);

private:
    KV_User* m_responsibleUser = nullptr; // not owned
};

} // namespace Korvalith_internal
