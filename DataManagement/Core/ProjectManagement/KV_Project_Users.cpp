// The project's team (users, author, responsible user), the merges of the
// server's team lists, and the project's rights.
#include "KV_Project.h"

#include <cwctype>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Conversions.h"
#include "JsonHelper.h"
#include "KV_ActiveUserInfo.h"
#include "KV_Area.h"
#include "KV_Avatar.h"
#include "KV_IBcfDataService.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"

namespace Korvalith_internal {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Casts a team entry to a user. The dynamic_cast yields nullptr for a null entry or one of another
// type, and callers such as GetUserByIndex pass that nullptr on to their own callers.
KV_User* AsUser(KV_Enumeration* entry)
{
    return dynamic_cast<KV_User*>(entry);
}

// Builds the NotTeamMember exception that GetUserIndexByInternalGuid throws when no entry carries
// the GUID. The author and responsible-user index getters reach it through that method.
KV_Exception NotATeamMember()
{
    return KV_Exception(KV_ErrorCode::NotTeamMember, L"User with this GUID is/was not a team member", 0);
}

// Lower case, white space dropped at both ends, every inner run of white
// space reduced to its first character.
std::wstring NormaliseCombined(const std::wstring& text)
{
    const std::wstring lower = ToLower(text);
    std::wstring result;
    // Starting as if a space came before the text means leading white space is never copied.
    // Example: "  Ann\t\tLee " becomes "ann\tlee" once the trailing loop below has run.
    bool previousSpace = true;
    for (wchar_t c : lower)
    {
        const bool space = std::iswspace(static_cast<wint_t>(c)) != 0;
        if (!space || !previousSpace)
            result.push_back(c);
        previousSpace = space;
    }
    // A run of white space at the end leaves its first character behind in the loop above, and
    // this strips it. An all-blank text ends up empty.
    while (!result.empty() && std::iswspace(static_cast<wint_t>(result.back())))
        result.pop_back();
    return result;
}

// Lets the rights code name several operations by number in one call. Each number is cast to
// KV_Operation as given, without checking it against the enumeration.
void AddOperations(KV_OperationSet& operations, std::initializer_list<int> numbers)
{
    for (int number : numbers)
        operations.insert(static_cast<KV_Operation>(number));
}

} // namespace

// --- user list

unsigned KV_Project::GetNumberOfUsers() const
{
    Lock lock(dataMutex);
    // The count covers every entry in m_users, including users marked deleted or inactive, so it
    // is the upper bound for GetUserByIndex.
    return static_cast<unsigned>(m_users.size());
}

KV_User* KV_Project::GetUserByIndex(unsigned index) const
{
    Lock lock(dataMutex);
    // Example: with 3 users, indices 0 to 2 are valid and 3 throws OutOfRange.
    if (index >= m_users.size())
        throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
    return AsUser(m_users[index]);
}

bool KV_Project::FindUserByGuidInternal(const std::wstring& guid, unsigned& index) const
{
    Lock lock(dataMutex);
    // Looks the GUID up exactly as passed, in the Guid key of the list's index, without preparing
    // or lower-casing it. GetUserIndexByGuid prepares a raw GUID before reaching the internal
    // lookup.
    return IndexOf(m_users).Find(m_users, KV_EnumerationIndex::Guid, guid, index);
}

KV_User* KV_Project::GetUserByGuid(const std::wstring& guid) const
{
    Lock lock(dataMutex);
    unsigned index = 0;
    // An unknown GUID throws NotFound here, whereas the index getters throw NotTeamMember for the
    // same case.
    if (!FindUserByGuidInternal(guid, index))
        throw KV_Exception(KV_ErrorCode::NotFound, L"This user is not known in the project.", 0);
    return AsUser(m_users[index]);
}

unsigned KV_Project::GetUserIndexByInternalGuid(const std::wstring& guid) const
{
    // AddUser appends without checking for an existing GUID, so several entries may share one.
    // This method picks among them and prefers an entry that is not deleted.
    Lock lock(dataMutex);
    unsigned first = 0;
    if (!IndexOf(m_users).Find(m_users, KV_EnumerationIndex::Guid, guid, first))
        throw NotATeamMember();
    // An entry at the indexed position that is not marked deleted is returned at once, without the
    // scan.
    if (!AsUser(m_users[first])->IsDeleted())
        return first;
    // The first is deleted: a later one that is not wins, else the last deleted one.
    bool foundDeleted = false;
    // Example: entries [A deleted, B, A deleted, A] and GUID A. The index gives 0, which is
    // deleted, and the scan returns 3. Without the last A, the result would be 2, the last deleted
    // one.
    unsigned lastDeleted = 0;
    // The scan starts at the position the index returned, so entries before it are not considered,
    // and entries with another GUID or of another type are skipped.
    for (size_t i = first; i < m_users.size(); ++i)
    {
        const KV_User* user = AsUser(m_users[i]);
        if (!user || user->GetGuid() != guid)
            continue;
        if (!user->IsDeleted())
            return static_cast<unsigned>(i);
        foundDeleted = true;
        lastDeleted = static_cast<unsigned>(i);
    }
    if (!foundDeleted)
        throw NotATeamMember();
    return lastDeleted;
}

unsigned KV_Project::GetUserIndexByGuid(const std::wstring& guid) const
{
    // The GUID is prepared through KV_Helper::PrepareGuid on a local copy, so the caller's string
    // is unchanged. It is then resolved by the same rules as GetUserIndexByInternalGuid.
    std::wstring prepared = guid;
    KV_Helper::PrepareGuid(prepared);
    return GetUserIndexByInternalGuid(prepared);
}

KV_User* KV_Project::GetUserByEmail(const std::wstring& email) const
{
    // The e-mail is lower-cased before the Email key lookup. An empty e-mail returns nullptr
    // before the lock is taken, so no user with a blank e-mail is found this way.
    const std::wstring lowered = ToLower(email);
    if (lowered.empty())
        return nullptr;
    Lock lock(dataMutex);
    unsigned position = 0;
    if (!IndexOf(m_users).Find(m_users, KV_EnumerationIndex::Email, lowered, position))
        return nullptr;
    return AsUser(m_users[position]);
}

KV_User* KV_Project::GetUserByUserName(const std::wstring& name) const
{
    // A linear scan comparing lower-cased names, so the match ignores case and the first user in
    // list order wins. Entries that are not users are skipped.
    const std::wstring lowered = ToLower(name);
    Lock lock(dataMutex);
    for (KV_Enumeration* entry : m_users)
    {
        KV_User* user = AsUser(entry);
        if (user && ToLower(user->GetName()) == lowered)
            return user;
    }
    return nullptr;
}

KV_User* KV_Project::GetUserByLastName(const std::wstring& name) const
{
    // The same scan on the last name. An empty name matches the first user whose last name is
    // empty, which CheckAndCreateUser uses when asked by last name with no text.
    const std::wstring lowered = ToLower(name);
    Lock lock(dataMutex);
    for (KV_Enumeration* entry : m_users)
    {
        KV_User* user = AsUser(entry);
        if (user && ToLower(user->GetLastName()) == lowered)
            return user;
    }
    return nullptr;
}

KV_User* KV_Project::GetUserByDbId(int64_t id) const
{
    // A linear scan for the first user with the given database id. AddOrMergeTeamMemberExtended
    // uses it to recognise members by their internal_id.
    Lock lock(dataMutex);
    for (KV_Enumeration* entry : m_users)
    {
        KV_User* user = AsUser(entry);
        if (user && user->GetDbId() == id)
            return user;
    }
    return nullptr;
}

KV_User* KV_Project::GetUserCombined(const std::wstring& text) const
{
    // The text is lower-cased and its white space collapsed by NormaliseCombined before the
    // Combined key lookup, so "  Ann   Lee" and "ann lee" look up the same key.
    const std::wstring wanted = NormaliseCombined(text);
    Lock lock(dataMutex);
    unsigned position = 0;
    if (!IndexOf(m_users).Find(m_users, KV_EnumerationIndex::Combined, wanted, position))
        return nullptr;
    return AsUser(m_users[position]);
}

KV_User* KV_Project::CheckAndCreateUser(const std::wstring& text, bool byLastName)
{
    // Three cases. Non-empty text finds or creates a team member. Empty text with byLastName finds
    // the first user without a last name or makes one outside the team. Otherwise the first team
    // member is returned, or a user built from the active user's identifier.
    Lock lock(dataMutex);
    if (!text.empty())
    {
        if (KV_User* found = GetUserCombined(KV_Helper::RemoveExcessWhiteSpace(text)))
            return found;
        // The unique_ptr holds the new user until it is in the list, and release then hands
        // ownership to m_users. Text that IsEmail accepts is also stored as the e-mail, and any
        // text becomes the full name.
        auto user = std::make_unique<KV_User>(this);
        if (IsEmail(text))
            user->SetEmail(text);
        user->SetFullName(text);
        m_users.push_back(user.get());
        // The list's index is told about the appended entry, so GetUserCombined and the other
        // keyed lookups can find it.
        IndexOf(m_users).Appended(m_users);
        return user.release();
    }
    if (byLastName)
    {
        if (KV_User* found = GetUserByLastName(std::wstring()))
            return found;
        // Not part of the team: the caller owns it.
        return new KV_User(this);
    }
    // With no text and no last-name request, the first team member stands in for the user.
    if (!m_users.empty())
        return AsUser(m_users.front());

    // An empty team falls back to the active user the project manager holds. A missing manager,
    // missing info or info not set throws Authentication.
    const KV_ProjectManager* manager = GetProjectManager();
    const KV_ActiveUserInfo* info = manager ? manager->GetActiveUserInfo() : nullptr;
    if (!info || !info->set)
        throw KV_Exception(KV_ErrorCode::Authentication, L"No user information is set", 0);
    auto user = std::make_unique<KV_User>(this);
    user->SetEmail(info->identifier);
    m_users.push_back(user.get());
    return user.release();
}

unsigned KV_Project::CreateUser(const std::wstring& guid)
{
    // The GUID is checked before the lock is taken, so an invalid one throws InvalidGuid without
    // touching the team.
    if (!Conversions::IsValidGuid(guid))
        throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidGuid, 0);
    Lock lock(dataMutex);
    try
    {
        // An existing member with this GUID keeps its index. The NotTeamMember exception thrown
        // for an unknown GUID is swallowed, so that a new user is made.
        return GetUserIndexByInternalGuid(guid);
    }
    catch (const KV_Exception&)
    {
    }
    auto user = std::make_unique<KV_User>(this, guid);
    m_users.push_back(user.release());
    // The new user is last, so its index is the old size. Example: with 4 users, a new GUID
    // returns 4.
    return static_cast<unsigned>(m_users.size() - 1);
}

void KV_Project::AddUser(const std::wstring& guid, const std::wstring& lastName, const std::wstring& firstName,
                         const std::wstring& email, const std::wstring& initials)
{
    // The GUID is lower-cased and the user filled before the lock is taken. The entry is appended
    // without looking for one with the same GUID.
    auto user = std::make_unique<KV_User>(this, ToLower(guid));
    user->SetFirstName(firstName);
    user->SetLastName(lastName);
    user->SetEmail(email);
    user->SetInitials(initials);
    Lock lock(dataMutex);
    m_users.push_back(user.release());
}

KV_User* KV_Project::CheckAndAddUser(KV_User* user)
{
    Lock lock(dataMutex);
    // A user whose last name matches, ignoring case, is returned instead of adding one. The passed
    // user is never stored, only a copy, so the caller keeps ownership of it.
    if (KV_User* found = GetUserByLastName(user->GetLastName()))
        return found;
    auto copy = std::make_unique<KV_User>(*user);
    // The copy is a member of this team, whatever project the original came from.
    copy->SetProject(this);
    m_users.push_back(copy.get());
    return copy.release();
}

void KV_Project::CopyUsers(const EnumList& source)
{
    Lock lock(dataMutex);
    // Copying the team onto itself does nothing.
    if (&source == &m_users)
        return;

    // Copies are built in a local list first, so a throw from a copy leaves the current team
    // untouched. The catch deletes the partial copies and rethrows. Source entries that are not
    // users are skipped.
    EnumList copies;
    try
    {
        for (KV_Enumeration* entry : source)
        {
            const KV_User* user = AsUser(entry);
            if (!user)
                continue;
            auto copy = std::make_unique<KV_User>(*user);
            copy->SetProject(this);
            copies.push_back(copy.release());
        }
    }
    catch (...)
    {
        for (KV_Enumeration* copy : copies)
            delete copy;
        throw;
    }

    // Keep every pointer into the team valid: re-link to the copies by GUID
    // (areas by e-mail), or drop the link.
    const std::wstring authorGuid = m_author ? m_author->GetGuid() : std::wstring();
    const std::wstring responsibleGuid = m_responsibleUser ? m_responsibleUser->GetGuid() : std::wstring();
    std::vector<std::pair<KV_Area*, std::wstring>> areaEmails;
    for (KV_Enumeration* entry : m_areas)
        if (KV_Area* area = dynamic_cast<KV_Area*>(entry))
            if (const KV_User* responsible = area->GetResponsibleUser())
                areaEmails.emplace_back(area, responsible->GetEmail());

    // ClearUsers deletes the old users and nulls every link to them. The swap then makes the
    // copies the team, leaving the emptied old list in the local.
    ClearUsers();
    m_users.swap(copies);

    unsigned index = 0;
    // A link whose GUID or e-mail has no match among the copies stays null, as ClearUsers left it.
    // An area's e-mail goes through GetUserByEmail, so an empty one never matches.
    if (!authorGuid.empty() && FindUserByGuidInternal(authorGuid, index))
        m_author = AsUser(m_users[index]);
    if (!responsibleGuid.empty() && FindUserByGuidInternal(responsibleGuid, index))
        m_responsibleUser = AsUser(m_users[index]);
    for (auto& areaEmail : areaEmails)
        areaEmail.first->SetResponsibleUser(GetUserByEmail(areaEmail.second));
}

void KV_Project::ClearUsers()
{
    Lock lock(dataMutex);
    // m_users owns its entries, so each is deleted here. No KV_User pointer taken from the team
    // stays usable after this call.
    for (KV_Enumeration* user : m_users)
        delete user;
    m_users.clear();
    // No pointer into the deleted team may stay behind.
    m_author = nullptr;
    m_responsibleUser = nullptr;
    for (KV_Enumeration* entry : m_areas)
        if (KV_Area* area = dynamic_cast<KV_Area*>(entry))
            area->SetResponsibleUser(nullptr);
}

// --- author and responsible user

KV_User* KV_Project::GetAuthor() const
{
    // Throws NotSet when no author is set. MergeIssueAuthorizations runs into this throw when the
    // project has no author.
    if (!m_author)
        throw KV_Exception(KV_ErrorCode::NotSet, L"Author is not set", 0);
    return m_author;
}

unsigned KV_Project::GetAuthorIndex() const
{
    // The index is found again by GUID, so with duplicate GUIDs it follows
    // GetUserIndexByInternalGuid. It can therefore differ from the author's own position, for
    // example when the author is a deleted entry and a later entry with the same GUID is not.
    return GetUserIndexByInternalGuid(GetAuthor()->GetGuid());
}

KV_User* KV_Project::SetAuthor(const std::wstring& email)
{
    Lock lock(dataMutex);
    // A known e-mail becomes the author. Otherwise CheckAndCreateUser first tries a combined-text
    // match and then adds a member. For an empty e-mail it falls back to the first member or to
    // the active user.
    KV_User* user = GetUserByEmail(email);
    if (!user)
        user = CheckAndCreateUser(email, false);
    m_author = user;
    return user;
}

bool KV_Project::HasResponsibleUser() const
{
    // Lets callers test for a responsible user without the NotSet exception that
    // GetResponsibleUser throws.
    return m_responsibleUser != nullptr;
}

KV_User* KV_Project::GetResponsibleUser() const
{
    if (!m_responsibleUser)
        throw KV_Exception(KV_ErrorCode::NotSet, L"Responsible user is not set", 0);
    return m_responsibleUser;
}

unsigned KV_Project::GetResponsibleUserIndex() const
{
    // The same GUID-based lookup as GetAuthorIndex, with the same rules for duplicate GUIDs.
    return GetUserIndexByInternalGuid(GetResponsibleUser()->GetGuid());
}

KV_Avatar KV_Project::GetUserAvatar(const std::wstring& user) const
{
    // Without a project manager or its service, an avatar with no data, size 0 and
    // AvatarType::None is returned.
    if (KV_ProjectManager* manager = GetProjectManager())
        if (KV_IBcfDataService* service = manager->GetService())
            return service->GetUserAvatar(user);
    return KV_Avatar(nullptr, 0, AvatarType::None, true);
}

// --- active user

void KV_Project::SetActiveUser(const std::wstring& email)
{
    // The active user is stored as the author. The e-mail is stripped of excess white space first,
    // and a user already known by that e-mail is reused instead of added.
    const std::wstring identifier = KV_Helper::RemoveExcessWhiteSpace(email);
    Lock lock(dataMutex);
    if (KV_User* user = GetUserByEmail(identifier))
    {
        m_author = user;
        return;
    }
    auto user = std::make_unique<KV_User>(this);
    // E-mail and name as given; the e-mail is matched in lower case.
    user->MergeTeamMemberBasic(identifier);
    m_users.push_back(user.get());
    m_author = user.release();
}

// Only the e-mail, the third argument, is used; the other three are ignored.
void KV_Project::SetActiveUser(const std::wstring&, const std::wstring&, const std::wstring& email,
                               const std::wstring&)
{
    SetActiveUser(email);
}

// --- team lists of the server

void KV_Project::MergeTeamMembers(const rapidjson::Value& document, const std::string& key, int64_t groupOffset)
{
    rapidjson::Value::ConstMemberIterator members;
    // A missing or non-array member returns before any user is touched.
    if (!JsonHelper::GetArrayMember(document, key, members))
        return;
    Lock lock(dataMutex);
    // Every entry is marked inactive before the list is walked. An exception from one member stops
    // the walk, so members not yet reached are not merged.
    for (KV_Enumeration* user : m_users)
        user->SetIsActive(false);
    try
    {
        for (const auto& member : members->value.GetArray())
            AddOrMergeTeamMemberExtended(member, groupOffset);
    }
    catch (const std::exception&)
    {
        // What was merged stays.
    }
}

void KV_Project::AddOrMergeTeamMemberExtended(const rapidjson::Value& member, int64_t groupOffset)
{
    // Entries that are not JSON objects are skipped.
    if (!member.IsObject())
        return;
    Lock lock(dataMutex);
    KV_User* user = nullptr;
    long long id = 0;
    // A record with an internal_id is matched only by database id. When that id is unknown, a new
    // user is created even if its e-mail is already in the team.
    if (JsonHelper::GetAsLongLong(member, "internal_id", id))
    {
        user = GetUserByDbId(id);
    }
    else
    {
        // A record without id can only be recognised by its e-mail.
        std::wstring email;
        if (JsonHelper::GetAsString(member, "email", email))
            user = GetUserByEmail(email);
    }
    if (user)
    {
        user->MergeTeamMemberExtended(member, groupOffset);
        return;
    }
    // New members are built from the JSON record with the extended flag set and the caller's group
    // offset.
    auto created = std::make_unique<KV_User>(this, member, true, groupOffset);
    m_users.push_back(created.release());
}

void KV_Project::MergeUsers(const rapidjson::Value& document, const std::string& key)
{
    rapidjson::Value::ConstMemberIterator elements;
    if (!JsonHelper::GetArrayMember(document, key, elements))
        return;
    Lock lock(dataMutex);
    // The same inactive-then-merge pattern as MergeTeamMembers, for a list of plain e-mail texts.
    // AddOrMergeTeamMemberBasic sets each matched user active again, so users the list no longer
    // names stay inactive.
    for (KV_Enumeration* user : m_users)
        user->SetIsActive(false);
    try
    {
        for (const auto& element : elements->value.GetArray())
            AddOrMergeTeamMemberBasic(element);
    }
    catch (const std::exception&)
    {
        // What was merged stays.
    }
}

void KV_Project::AddOrMergeTeamMemberBasic(const rapidjson::Value& element)
{
    // The standard list holds e-mail texts only; anything else is not a user.
    std::wstring email;
    if (!JsonHelper::GetAsString(element, email))
        return;
    // The e-mail is lower-cased once and compared through MatchEmail against each user in order;
    // the first match wins.
    const std::wstring lowered = ToLower(email);
    Lock lock(dataMutex);
    for (KV_Enumeration* entry : m_users)
    {
        KV_User* user = AsUser(entry);
        if (user && user->MatchEmail(lowered))
        {
            user->SetIsActive(true);
            return;
        }
    }
    // A new user is built from the JSON element with the extended flag off and group offset 0.
    auto created = std::make_unique<KV_User>(this, element, false, 0);
    m_users.push_back(created.release());
}

// --- rights

bool KV_Project::IsOperationAllowed(KV_Operation operation, const KV_User*) const
{
    // The operation must be in the project set first, and the user argument is ignored. Numbers
    // 501 and 503 to 507 are further limited to Online mode, and 502 to OfflineFile,
    // BcfImportExport and CsvImport. Example: 504 in the set with mode OfflineFile gives false.
    if (!KV_Helper::HasOperationRight(m_allowedOperations, operation))
        return false;
    const int number = static_cast<int>(operation);
    if (number == 501 || (number >= 503 && number <= 507))
        return m_operatingMode == KV_OperatingMode::Online;
    if (number == 502)
        return m_operatingMode == KV_OperatingMode::OfflineFile ||
               m_operatingMode == KV_OperatingMode::BcfImportExport ||
               m_operatingMode == KV_OperatingMode::CsvImport;
    return true;
}

void KV_Project::TryOperationAllowed(KV_Operation operation) const
{
    // Throws OperationDenied wherever IsOperationAllowed gives false, so a caller can guard an
    // action in one line.
    if (!IsOperationAllowed(operation, nullptr))
        throw KV_Exception(KV_ErrorCode::OperationDenied, ERROR_MSG_OperationDenied, 0);
}

bool KV_Project::IsReadOnly() const
{
    // Read-only means exactly that IssueEdit is missing from the project set; the operating mode
    // plays no part.
    return m_allowedOperations.count(KV_Operation::IssueEdit) == 0;
}

void KV_Project::AddAllProjectAuthorizations()
{
    // Adds -2 and 500 to 503 to whatever the set holds. Nothing is removed, and 504 to 507 are not
    // included.
    AddOperations(m_allowedOperations, {-2, 500, 501, 502, 503});
}

void KV_Project::AddDefaultBcfApiProjectAuthorizations(KV_TeamMemberRole role)
{
    // ModificationStamp is granted for every role. Leaders and editors also get 501 and 503,
    // reviewers get ProjectPublish, and other roles get nothing more. MergeProjectAuthorizations
    // calls this right after clearing the set.
    m_allowedOperations.insert(KV_Operation::ModificationStamp);
    if (role == KV_TeamMemberRole::ProjectLeader || role == KV_TeamMemberRole::Editor)
        AddOperations(m_allowedOperations, {501, 503});
    else if (role == KV_TeamMemberRole::Reviewer)
        m_allowedOperations.insert(KV_Operation::ProjectPublish);
}

void KV_Project::AddBcfApiProjectAuthorizations(const std::wstring& action, KV_TeamMemberRole role)
{
    // The action is lower-cased before it is compared with the constants. The update action gives
    // leaders and editors 501 and 503 and gives reviewers ProjectPublish. CONST_CREATE_TOPIC gives
    // only leaders and editors ProjectCreateIssue. CONST_CREATE_EXT_ZOOM_OBJECT grants 504 to 507
    // whatever the role.
    const std::wstring lowered = ToLower(action);
    const bool editor = role == KV_TeamMemberRole::ProjectLeader || role == KV_TeamMemberRole::Editor;
    if (lowered == CONST_UPDATE)
    {
        if (editor)
            AddOperations(m_allowedOperations, {501, 503});
        else if (role == KV_TeamMemberRole::Reviewer)
            m_allowedOperations.insert(KV_Operation::ProjectPublish);
    }
    else if (lowered == CONST_CREATE_TOPIC)
    {
        if (editor)
            m_allowedOperations.insert(KV_Operation::ProjectCreateIssue);
    }
    else if (lowered == CONST_CREATE_EXT_ZOOM_OBJECT)
    {
        AddOperations(m_allowedOperations, {504, 505, 506, 507});
    }
    // "createdocument" and every other action grant nothing on the project.
}

void KV_Project::AdjustBcfApiProjectAuthorizationsForAuthor(KV_TeamMemberRole role)
{
    // Takes rights back by the author's role: viewers lose 500 to 503, and reviewers lose
    // ProjectCreateIssue and ProjectSetExtendedData. Other roles keep the set.
    if (role == KV_TeamMemberRole::Viewer)
    {
        for (int number : {500, 501, 502, 503})
            m_allowedOperations.erase(static_cast<KV_Operation>(number));
    }
    else if (role == KV_TeamMemberRole::Reviewer)
    {
        m_allowedOperations.erase(KV_Operation::ProjectCreateIssue);
        m_allowedOperations.erase(KV_Operation::ProjectSetExtendedData);
    }
}

void KV_Project::MergeProjectAuthorizations(const rapidjson::Value& value, bool fromExtensions)
{
    // Once the record's own list has been merged, lists from extensions are ignored. If an
    // extension list came first, the record's list clears it later, so the record's list wins in
    // either order.
    if (fromExtensions && m_projectAuthorizationsMerged)
        return;
    if (!JsonHelper::HasMember(value, "project_actions"))
        return;
    // Without an author, the role defaults to Editor.
    const KV_TeamMemberRole role = m_author ? m_author->GetRole() : KV_TeamMemberRole::Editor;
    rapidjson::Value::ConstMemberIterator actions;
    // A member that is present but not an array leaves the set as it is. An array replaces the
    // set: it is cleared, refilled with the defaults for the role, and each text action then adds
    // its rights, while non-text entries are skipped. Example: a Reviewer with only the update
    // action gets ModificationStamp and ProjectPublish.
    if (JsonHelper::GetArrayMember(value, "project_actions", actions))
    {
        m_allowedOperations.clear();
        AddDefaultBcfApiProjectAuthorizations(role);
        try
        {
            for (const auto& action : actions->value.GetArray())
            {
                std::wstring text;
                if (JsonHelper::GetAsString(action, text))
                    AddBcfApiProjectAuthorizations(text, role);
            }
        }
        catch (const std::exception&)
        {
        }
    }
    // Only the record's own list sets the flag, even when its member was not an array.
    if (!fromExtensions)
        m_projectAuthorizationsMerged = true;
}

void KV_Project::MergeIssueAuthorizations(const rapidjson::Value& document)
{
    // The issue set is added to and never cleared here, so rights from an earlier merge stay.
    if (JsonHelper::HasMember(document, "topic_actions"))
    {
        rapidjson::Value::ConstMemberIterator actions;
        // A topic_actions member that is not an array returns without even adding
        // ModificationStamp.
        if (!JsonHelper::GetArrayMember(document, "topic_actions", actions))
            return;
        m_issueAuthorizations.insert(KV_Operation::ModificationStamp);
        try
        {
            for (const auto& action : actions->value.GetArray())
            {
                std::wstring text;
                if (JsonHelper::GetAsString(action, text))
                    KV_Helper::AddBcfApiIssueAuthorizations(m_issueAuthorizations, text, GetAuthor()->GetRole());
            }
        }
        catch (const std::exception&)
        {
            // Without an author the list ends at its first text.
        }
        return;
    }

    // Without topic_actions, eight fixed actions are granted for the author's role. Here a missing
    // author throws out of this method, as no try surrounds the call.
    m_issueAuthorizations.insert(KV_Operation::ModificationStamp);
    const KV_TeamMemberRole role = GetAuthor()->GetRole();
    for (const std::wstring* action : {&CONST_UPDATE, &CONST_UPDATE_BIM_SNIPPET, &CONST_UPDATE_RELATED_TOPICS,
                                       &CONST_UPDATE_DOCUMENT_REFERENCES, &CONST_UPDATE_FILES, &CONST_CREATE_COMMENT,
                                       &CONST_CREATE_VIEWPOINT, &CONST_DELETE})
        KV_Helper::AddBcfApiIssueAuthorizations(m_issueAuthorizations, *action, role);
}

void KV_Project::MergeCommentAuthorizations(const rapidjson::Value& document)
{
    // The same shape as the issue merge, without a role and without a try. A non-array member
    // returns unchanged, text entries add rights, and the set is never cleared.
    if (JsonHelper::HasMember(document, "comment_actions"))
    {
        rapidjson::Value::ConstMemberIterator actions;
        if (!JsonHelper::GetArrayMember(document, "comment_actions", actions))
            return;
        m_commentAuthorizations.insert(KV_Operation::ModificationStamp);
        for (const auto& action : actions->value.GetArray())
        {
            std::wstring text;
            if (JsonHelper::GetAsString(action, text))
                KV_Helper::AddBcfApiCommentAuthorizations(m_commentAuthorizations, text);
        }
        return;
    }
    // Without comment_actions, the update and delete actions are granted along with
    // ModificationStamp.
    m_commentAuthorizations.insert(KV_Operation::ModificationStamp);
    KV_Helper::AddBcfApiCommentAuthorizations(m_commentAuthorizations, CONST_UPDATE);
    KV_Helper::AddBcfApiCommentAuthorizations(m_commentAuthorizations, CONST_DELETE);
}

const KV_OperationSet& KV_Project::GetProjectAuthorizations() const
{
    // Returns a reference to the live set, so it reflects later merges and is valid only as long
    // as the project.
    return m_allowedOperations;
}

const KV_OperationSet& KV_Project::GetIssueAuthorizations() const
{
    return m_issueAuthorizations;
}

const KV_OperationSet& KV_Project::GetCommentAuthorizations() const
{
    return m_commentAuthorizations;
}

std::wstring KV_Project::GetUserSpecifiedTitle() const
{
    // A generated title is hidden: callers get an empty text unless the title was set by the user.
    return m_generatedTitle ? std::wstring() : m_title;
}

} // namespace Korvalith_internal
