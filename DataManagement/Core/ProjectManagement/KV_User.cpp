/*
 * Implements one team member: a user is made with a fresh or given GUID or from a server record,
 * filled by the merge methods from JSON, edited through setters that normalise their text, and
 * given an allowed-operations set by SetupAuthorizations from its role and the project's operating
 * mode. Every constructor and every team-member merge ends by rebuilding that set, so it follows
 * the role; the name setters leave it alone. The project pointer is not owned, may be null, and is
 * read only for the mode and the avatar.
 */
#include "KV_User.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "Conversions.h"
#include "JsonHelper.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_IProject.h"
#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

namespace {

// Inclusive ranges of operation numbers.
using OperationRange = std::pair<int, int>;

// Works on any iterable of inclusive pairs; for example {56, 60} inserts the five operations 56,
// 57, 58, 59 and 60, and a pair whose first exceeds its second inserts nothing.
template <class Ranges>
void AddOperations(KV_OperationSet& operations, const Ranges& ranges)
{
    for (const OperationRange& range : ranges)
        for (int number = range.first; number <= range.second; ++number)
            operations.insert(static_cast<KV_Operation>(number));
}

// Project leaders and editors, in every mode.
const OperationRange EDITOR_OPERATIONS[] = {
    {-2, -2}, {0, 24}, {50, 51}, {56, 82}, {200, 209}, {300, 300}, {400, 400}, {410, 410}, {420, 420},
    {430, 430}, {440, 440}, {450, 450}, {460, 460}, {470, 470}, {500, 503}};
// Reviewers: comments, viewpoints, snapshots, notified users, approval and publishing only.
const OperationRange REVIEWER_OPERATIONS[] = {
    {-2, -2}, {52, 53}, {56, 60}, {76, 78}, {200, 209}, {300, 300}, {400, 400}, {410, 410}, {420, 420},
    {430, 430}, {440, 440}, {460, 460}, {470, 470}, {501, 501}};

// The sum is taken in unsigned 64-bit arithmetic, so it wraps modulo 2^64 instead of overflowing;
// for example id 5 with offset 1000 gives 1005.
std::int64_t WrappingAdd(std::int64_t a, std::int64_t b)
{
    // Server ids plus the project's offset; wrap instead of overflowing.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

} // namespace

KV_User::KV_User(KV_IProject* project) : m_project(project), m_guid(Conversions::CreateGuid())
{
    SetupAuthorizations();
}

KV_User::KV_User(KV_IProject* project, const std::wstring& guid) : m_project(project), m_guid(guid)
{
    // PrepareGuid works on m_guid in place; a GUID it refuses throws before any authorization is
    // set up.
    if (!KV_Helper::PrepareGuid(m_guid))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidGuid, 0);
    SetupAuthorizations();
}

// The GUID is always fresh here, because neither merge reads a GUID from the record.
KV_User::KV_User(KV_IProject* project, const rapidjson::Value& member, bool extended, std::int64_t groupOffset)
    : m_project(project), m_guid(Conversions::CreateGuid())
{
    if (extended)
        MergeTeamMemberExtended(member, groupOffset);
    else
        MergeTeamMemberBasic(member);
    SetupAuthorizations();
}

KV_User::~KV_User() = default;

std::wstring KV_User::GetLabel() const
{
    return m_name;
}

bool KV_User::IsOperationAllowed(KV_Operation operation) const
{
    return m_allowedOperations.count(operation) != 0;
}

void KV_User::MergeTeamMemberExtended(const rapidjson::Value& member, std::int64_t groupOffset)
{
    // A non-object leaves the user untouched and notes no change.
    if (!member.IsObject())
        return;
    NoteChange();

    // Without "internal_id" the database id stays as it was, NO_ID on a new user.
    long long dbId = 0;
    if (JsonHelper::GetAsLongLong(member, "internal_id", dbId))
        m_dbId = dbId;
    JsonHelper::GetAsString(member, "email", m_email);
    JsonHelper::GetAsString(member, "name", m_name);

    std::string role;
    if (JsonHelper::GetAsString(member, "role", role))
    {
        // An unrecognised or missing role text keeps the previous role, Editor on a new user.
        if (role == "Project leader")
            m_role = KV_TeamMemberRole::ProjectLeader;
        else if (role == "Editor")
            m_role = KV_TeamMemberRole::Editor;
        else if (role == "Reviewer")
            m_role = KV_TeamMemberRole::Reviewer;
        else if (role == "Viewer")
            m_role = KV_TeamMemberRole::Viewer;
    }

    // Starts at false so a record without "is_deleted" makes the user active.
    bool deleted = false;
    JsonHelper::GetAsBool(member, "is_deleted", deleted);
    m_active = !deleted;
    JsonHelper::GetAsBool(member, "is_assignable", m_assignable);

    MergeGroups(member, "groups", groupOffset);
    MergeCompany(member, "company");

    // Recomputed after the e-mail may have changed, because MatchEmail and GetLoweredEmail read
    // this copy.
    m_loweredEmail = ToLower(m_email);
    // Needed because the role may just have changed.
    SetupAuthorizations();
}

void KV_User::MergeGroups(const rapidjson::Value& member, const std::string& key, std::int64_t groupOffset)
{
    rapidjson::Value::ConstMemberIterator groups;
    // A missing array keeps the old groups; only a present array replaces them.
    if (!JsonHelper::GetArrayMember(member, key, groups))
        return;
    m_groups.clear();
    // Elements without "internal_id" are skipped; for example [{"internal_id":3},{}] with offset
    // 100 leaves the groups {103}.
    for (const auto& element : groups->value.GetArray())
    {
        long long id = 0;
        if (JsonHelper::GetAsLongLong(element, "internal_id", id))
            m_groups.push_back(WrappingAdd(id, groupOffset));
    }
}

void KV_User::MergeCompany(const rapidjson::Value& member, const std::string& key)
{
    rapidjson::Value::ConstMemberIterator company;
    // A missing company object keeps the old company id and name.
    if (!JsonHelper::GetObjectMember(member, key, company))
        return;
    long long id = 0;
    if (JsonHelper::GetAsLongLong(company->value, "internal_id", id))
        m_companyId = id;
    JsonHelper::GetAsString(company->value, "name", m_companyName);
}

void KV_User::MergeTeamMemberBasic(const rapidjson::Value& value)
{
    // Values that are not strings are ignored and note no change.
    if (!value.IsString())
        return;
    std::wstring email;
    JsonHelper::GetAsString(value, email);
    MergeTeamMemberBasic(std::move(email));
}

void KV_User::MergeTeamMemberBasic(std::wstring email)
{
    NoteChange();
    m_email = std::move(email);
    m_loweredEmail = ToLower(m_email);
    // The name becomes the e-mail, so the label shows the address.
    m_name = m_email;
    SetupAuthorizations();
}

KV_IProject* KV_User::GetProject() const
{
    return m_project;
}

void KV_User::SetProject(KV_IProject* project)
{
    m_project = project;
}

const std::wstring& KV_User::GetGuid() const
{
    return m_guid;
}

std::wstring KV_User::GetName() const
{
    return m_name;
}

std::wstring KV_User::GetFirstName() const
{
    return m_firstName;
}

std::wstring KV_User::GetLastName() const
{
    return m_lastName;
}

std::wstring KV_User::GetEmail() const
{
    return m_email;
}

const std::wstring& KV_User::GetLoweredEmail() const
{
    return m_loweredEmail;
}

std::wstring KV_User::GetInitials() const
{
    return m_initials;
}

std::wstring KV_User::GetCompany() const
{
    return m_companyName;
}

std::wstring KV_User::GetIdentifier() const
{
    if (!m_email.empty())
        return m_email;
    if (!m_name.empty())
        return m_name;
    // Reached only when e-mail and name are both empty; first "Ann" with an empty last name gives
    // "Ann " and then "Ann" after trimming.
    return Trim(m_firstName + L" " + m_lastName);
}

KV_TeamMemberRole KV_User::GetRole() const
{
    return m_role;
}

std::int64_t KV_User::GetDbId() const
{
    return m_dbId;
}

std::int64_t KV_User::GetCompanyId() const
{
    return m_companyId;
}

const std::vector<std::int64_t>& KV_User::GetGroups() const
{
    return m_groups;
}

bool KV_User::IsInGroup(std::int64_t group) const
{
    return std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end();
}

const KV_OperationSet& KV_User::GetAllowedOperations() const
{
    return m_allowedOperations;
}

bool KV_User::IsAssignable() const
{
    return m_assignable;
}

bool KV_User::IsDeleted() const
{
    return !m_active;
}

void KV_User::SetDeleted(bool deleted)
{
    m_active = !deleted;
}

bool KV_User::IsProjectLeader() const
{
    return m_role == KV_TeamMemberRole::ProjectLeader;
}

bool KV_User::CanBecomeOwner() const
{
    // Requires both the assignable flag from the server and an active user.
    return m_assignable && m_active;
}

bool KV_User::CanBecomeApprover() const
{
    // Every role but Viewer qualifies, as long as the user is active.
    return m_role != KV_TeamMemberRole::Viewer && m_active;
}

bool KV_User::CanBeNotified() const
{
    return m_active;
}

bool KV_User::MatchEmail(const std::wstring& loweredEmail) const
{
    return m_loweredEmail == loweredEmail;
}

KV_Avatar KV_User::GetAvatar()
{
    // The avatar is fetched lazily; if it is still not loaded afterwards, the next call asks the
    // project again, and with no project the unloaded default is returned.
    if (!m_avatar.IsLoaded() && m_project)
        m_avatar = m_project->GetUserAvatar(m_email);
    return m_avatar;
}

bool KV_User::SameAfterNormalising(const std::wstring& text, const std::wstring& current, std::wstring& normalised)
{
    normalised = ToLower(KV_Helper::RemoveExcessWhiteSpace(text));
    // The comparison is case-insensitive, so a value that differs only in case or in extra white
    // space is treated as no change.
    return normalised == ToLower(current);
}

void KV_User::RebuildName()
{
    // For example, first "ann" and an empty last name give "ann".
    m_name = Trim(m_firstName + L" " + m_lastName);
}

void KV_User::SetFirstName(const std::wstring& firstName)
{
    std::wstring normalised;
    if (SameAfterNormalising(firstName, m_firstName, normalised))
        return;
    NoteChange();
    m_firstName = normalised;
    // Overwrites any name set by SetFullName or by a merge.
    RebuildName();
}

void KV_User::SetLastName(const std::wstring& lastName)
{
    std::wstring normalised;
    if (SameAfterNormalising(lastName, m_lastName, normalised))
        return;
    NoteChange();
    m_lastName = normalised;
    RebuildName();
}

void KV_User::SetFullName(const std::wstring& name)
{
    std::wstring normalised;
    if (SameAfterNormalising(name, m_name, normalised))
        return;
    NoteChange();
    // First and last name stay as they were.
    m_name = normalised;
}

void KV_User::SetEmail(const std::wstring& email)
{
    std::wstring normalised;
    if (SameAfterNormalising(email, m_email, normalised))
        return;
    NoteChange();
    m_email = normalised;
    // Keeps the lowered copy in step for MatchEmail.
    m_loweredEmail = ToLower(m_email);
}

void KV_User::SetInitials(const std::wstring& initials)
{
    std::wstring normalised;
    if (SameAfterNormalising(initials, m_initials, normalised))
        return;
    // The text is stored as passed rather than normalised, and no change is noted.
    m_initials = initials;
}

void KV_User::SetupAuthorizations()
{
    // Cleared first so that operations of an earlier role never survive a role change.
    m_allowedOperations.clear();
    switch (m_role)
    {
    case KV_TeamMemberRole::ProjectLeader:
    case KV_TeamMemberRole::Editor:
    {
        AddOperations(m_allowedOperations, EDITOR_OPERATIONS);
        // With no project the mode is NotSet, so editors get only the editor ranges.
        const KV_OperatingMode mode = m_project ? m_project->GetOperatingMode() : KV_OperatingMode::NotSet;
        // Notified users and approvers exist only where the server or the CSV import knows them.
        if (mode == KV_OperatingMode::Online)
            AddOperations(m_allowedOperations, std::initializer_list<OperationRange>{{52, 55}});
        else if (mode == KV_OperatingMode::CsvImport)
            m_allowedOperations.insert(KV_Operation::IssueAddApprover);
        break;
    }
    case KV_TeamMemberRole::Reviewer:
        AddOperations(m_allowedOperations, REVIEWER_OPERATIONS);
        break;
    case KV_TeamMemberRole::Viewer:
        // A viewer's set holds this single operation.
        m_allowedOperations.insert(KV_Operation::ModificationStamp);
        break;
    // Any other role value leaves the set empty.
    default:
        break;
    }
}

bool IsEmail(std::wstring text)
{
    // For example "a@b" gives true, and an empty text gives false.
    return text.find(L'@') != std::wstring::npos;
}

} // namespace Korvalith_internal
