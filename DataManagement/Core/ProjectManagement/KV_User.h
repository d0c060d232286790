#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "KV_Avatar.h"
#include "KV_Enumeration.h"
#include "KV_Operation.h"

namespace Korvalith_internal {

class KV_IProject;

// One member of a project's team. The base's active flag is the opposite of
// "deleted"; label, value and string value of the base stay unused (the label
// is the name). The role decides the user's own allowed operations.
class KV_User : public KV_Enumeration
{
public:
    // Database and company id of a user that no team-member record has set;
    // the server never sends it, so lookups by id never match such a user.
    static constexpr std::int64_t NO_ID = INT64_MIN;

    // A new user with a fresh GUID, role Editor.
    explicit KV_User(KV_IProject* project);
    // A new user with the given GUID (trimmed, lower-cased); an invalid GUID
    // throws KV_Exception code InvalidGuid.
    KV_User(KV_IProject* project, const std::wstring& guid);
    // A new user filled from a team-member record (extended) or from a plain
    // e-mail text of the standard API.
    KV_User(KV_IProject* project, const rapidjson::Value& member, bool extended, std::int64_t groupOffset);
    KV_User(const KV_User&) = default;
    KV_User& operator=(const KV_User&) = default;
    ~KV_User() override;

    // The name.
    std::wstring GetLabel() const override;
    virtual bool IsOperationAllowed(KV_Operation operation) const;

    // --- server data
    // An extended-API team-member object; members that are missing or of
    // another type leave their fields as they were ("is_deleted" counts as false).
    void MergeTeamMemberExtended(const rapidjson::Value& member, std::int64_t groupOffset);
    // Replaces the groups by the "internal_id" of each element plus groupOffset,
    // when member holds an array under key.
    void MergeGroups(const rapidjson::Value& member, const std::string& key, std::int64_t groupOffset);
    // Company id and name from the object under key, when there is one.
    void MergeCompany(const rapidjson::Value& member, const std::string& key);
    // A JSON text, or a wide text: e-mail and name become the text.
    void MergeTeamMemberBasic(const rapidjson::Value& value);
    void MergeTeamMemberBasic(std::wstring email);

    // --- reading
    KV_IProject* GetProject() const;
    // Moves a copied user into the team of another project.
    void SetProject(KV_IProject* project);
    const std::wstring& GetGuid() const;
    std::wstring GetName() const;
    std::wstring GetFirstName() const;
    std::wstring GetLastName() const;
    std::wstring GetEmail() const;
    const std::wstring& GetLoweredEmail() const;
    std::wstring GetInitials() const;
    std::wstring GetCompany() const;
    // E-mail, else name, else "first last" trimmed.
    std::wstring GetIdentifier() const;
    KV_TeamMemberRole GetRole() const;
    std::int64_t GetDbId() const;
    std::int64_t GetCompanyId() const;
    const std::vector<std::int64_t>& GetGroups() const;
    bool IsInGroup(std::int64_t group) const;
    const KV_OperationSet& GetAllowedOperations() const;
    bool IsAssignable() const;

    bool IsDeleted() const;
    void SetDeleted(bool deleted);
    bool IsProjectLeader() const;
    bool CanBecomeOwner() const;
    bool CanBecomeApprover() const;
    bool CanBeNotified() const;
    // The argument must already be lower case.
    bool MatchEmail(const std::wstring& loweredEmail) const;

    // Asks the project for the picture the first time.
    KV_Avatar GetAvatar();

    // --- the person's data, as typed in BCF files and by the user: white
    // space reduced and lower-cased (initials kept as passed); a value equal
    // to the current one after that changes nothing.
    void SetFirstName(const std::wstring& firstName);
    void SetLastName(const std::wstring& lastName);
    void SetFullName(const std::wstring& name);
    void SetEmail(const std::wstring& email);
    void SetInitials(const std::wstring& initials);

    // Rebuilds the allowed operations from the role and the project's mode.
    void SetupAuthorizations();

private:
    // True when text, reduced and lower-cased, equals current lower-cased;
    // otherwise gives the reduced, lower-cased text.
    static bool SameAfterNormalising(const std::wstring& text, const std::wstring& current,
                                     std::wstring& normalised);
    void RebuildName();

    KV_IProject* m_project = nullptr; // not owned
    std::wstring m_guid;
    std::wstring m_name;
    std::wstring m_firstName;
    std::wstring m_lastName;
    std::wstring m_email;
    std::wstring m_loweredEmail;
    std::wstring m_initials;
    KV_TeamMemberRole m_role = KV_TeamMemberRole::Editor;
    KV_OperationSet m_allowedOperations;
    bool m_assignable = true;
    std::int64_t m_dbId = NO_ID;
    std::int64_t m_companyId = NO_ID;
    std::vector<std::int64_t> m_groups;
    std::wstring m_companyName;
    KV_Avatar m_avatar;
};

// True when the text contains "@" anywhere.
bool IsEmail(std::wstring text);

} // namespace Korvalith_internal
