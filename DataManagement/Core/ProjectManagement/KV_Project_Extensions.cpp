/*
 * Merges a project's JSON extension document into its value lists: team members or users,
 * authorizations, the fixed projection types, and either server-defined fields and favorites or
 * the plain topic type, status, label, priority and milestone lists. MergeExtensions parses the
 * text under the project's data mutex. It picks one of two paths by whether the data service
 * reports Korvalith extensions, and ends by resolving the author from the service's user
 * identifier. Each list merge that finds its key first marks existing entries inactive, then
 * updates matching entries in place or appends new ones. Entries still without a value are
 * numbered above the list's largest value, and default indices are chosen after the merge. The
 * Find methods look entries up by label (case-insensitive), value or string value.
 */
#include "KV_Project.h"

#include <algorithm>
#include <memory>

#include "JsonConversions.h"
#include "JsonHelper.h"
#include "KV_Area.h"
#include "KV_Enumeration.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Field.h"
#include "KV_Helper.h"
#include "KV_IBcfDataService.h"
#include "KV_Milestone.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"

namespace Korvalith_internal {

namespace {

// Marks an entry whose value was never set; NumberEntriesWithoutValue and AddOrMergeEnumJson treat
// it as "no value".
const unsigned NO_EXTENSION_VALUE = 4294967295u;
// Label given to placeholder entries in the plain lists when nothing else is there.
const wchar_t* const UNDEFINED_LABEL = L"Undefined";

// Entries without a value get the next numbers above the largest value in the list.
void NumberEntriesWithoutValue(KV_Project::EnumList& list)
{
    // Example: values {3, none, 7, none} give max 7, and the two entries without value become 8
    // and 9; if no entry has a value, numbering starts at 1.
    unsigned max = 0;
    for (const KV_Enumeration* entry : list)
        if (entry->GetValue() != NO_EXTENSION_VALUE)
            max = std::max(max, entry->GetValue());
    // A second pass, so that the new numbers come after every set value and follow list order.
    for (KV_Enumeration* entry : list)
        if (entry->GetValue() == NO_EXTENSION_VALUE)
            entry->SetValue(++max);
}

// Copies every field of the plain entry part; the identity of the target stays.
void TakeOverEntry(KV_Enumeration& target, const KV_Enumeration& source)
{
    target.SetLabel(source.GetLabel());
    target.SetValue(source.GetValue());
    // The string-value overload of SetValue, so both the number and the string value are copied.
    target.SetValue(source.GetStringValue());
    target.SetIsActive(source.IsActive());
    target.SetDefault(source.IsDefault());
}

} // namespace

void KV_Project::MergeExtensions(char* text, bool)
{
    // Listed projects are merged on loader threads; additions stay serialised per project.
    std::lock_guard<std::recursive_mutex> lock(dataMutex);
    try
    {
        // A null text is treated as a parse error, which the catch below swallows like every other
        // failure.
        if (text == nullptr)
            throw KV_Exception(KV_ErrorCode::JsonParse, ERROR_MSG_ParsingJson, 0);
        rapidjson::Document document;
        JsonHelper::Parse(document, text);
        if (document.HasParseError() || !document.IsObject())
            throw KV_Exception(KV_ErrorCode::JsonParse, ERROR_MSG_ParsingJson, 0);

        KV_ProjectManager* manager = GetProjectManager();
        KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr;
        // Chooses the path: with extensions the server supplies team members, favorites and
        // fields; without, the plain topic lists are read.
        const bool extended = service != nullptr && service->HasKorvalithExtensions();

        if (extended)
        {
            MergeTeamMembers(document, "team_members", m_teamMemberMergeValue);
            // m_author is only set at the end of this method, so this uses the author from an
            // earlier merge; while none is set, the Editor role is used.
            AdjustBcfApiProjectAuthorizationsForAuthor(m_author != nullptr ? m_author->GetRole()
                                                                            : KV_TeamMemberRole::Editor);
        }

        MergeProjectAuthorizations(document, true);
        MergeIssueAuthorizations(document);
        MergeCommentAuthorizations(document);

        // The four projection types are added on every merge with fixed numbers, and index 0
        // becomes the default.
        AddProjectionType(0, L"None", true);
        AddProjectionType(1, L"Orthogonal", true);
        AddProjectionType(2, L"Perspective", true);
        AddProjectionType(3, L"Drawing", true);
        m_defaultProjectionTypeIndex = 0;

        if (extended)
        {
            unsigned unusedDefault = 0;
            MergeKVEnumCollection(document, m_favoritesSets, "favorites", false, unusedDefault);
            MergeFields(document);
            // m_fields.at throws std::out_of_range if one of these fields is missing; the catch
            // below then ends the merge and m_author keeps its old value.
            m_defaultPriorityIndex = m_fields.at(KV_FieldId::Priority)->GetDefaultOptionIndex();
            m_defaultStatusIndex = m_fields.at(KV_FieldId::TopicStatus)->GetDefaultOptionIndex();
            m_defaultTypeIndex = m_fields.at(KV_FieldId::TopicType)->GetDefaultOptionIndex();
            m_defaultVisibilityIndex = m_fields.at(KV_FieldId::Visibility)->GetDefaultOptionIndex();
        }
        else
        {
            MergeUsers(document, "user_id_type");
            unsigned labelDefault = 0;
            // Types, statuses and priorities pass true and get a default index; labels pass false,
            // so no default is determined for them.
            MergeEnumCollection(document, m_issueTypes, "topic_type", true, m_defaultTypeIndex, UNDEFINED_LABEL);
            MergeEnumCollection(document, m_issueStatuses, "topic_status", true, m_defaultStatusIndex,
                                UNDEFINED_LABEL);
            MergeEnumCollection(document, m_issueLabels, "topic_label", false, labelDefault, UNDEFINED_LABEL);
            MergeEnumCollection(document, m_issuePriorities, "priority", true, m_defaultPriorityIndex,
                                UNDEFINED_LABEL);
            RetrieveEnumIndexByLabel(m_issueVisibilities, L"all", 0, true);
            m_defaultVisibilityIndex = 0;
            // Milestones and areas get an Undefined placeholder only while their list is empty, so
            // repeated merges add no more placeholders.
            if (m_milestones.empty())
                m_milestones.push_back(new KV_Milestone(this, UNDEFINED_LABEL, 0u, true));
            MergeMilestones(document, "stage");
            if (m_areas.empty())
                m_areas.push_back(new KV_Area(UNDEFINED_LABEL, 0u, true));
            // Without extensions unassigned issues are always allowed; with extensions MergeField
            // takes this from the assigned-to field.
            m_unassignedIssueAllowed = true;
        }

        const std::wstring identifier = service != nullptr ? service->GetUserIdentifier() : std::wstring();
        // The author is looked up with GetUserByEmail using the service identifier, which is empty
        // when there is no service; on a miss CheckAndCreateUser supplies one.
        KV_User* author = GetUserByEmail(identifier);
        if (author == nullptr)
            author = CheckAndCreateUser(identifier, false);
        m_author = author;
    }
    catch (const std::exception&)
    {
        // What was merged before the failure stays; the caller is not told.
    }
}

void KV_Project::MergeEnumCollection(const rapidjson::Value& json, EnumList& list, const char* key,
                                     bool determineDefault, unsigned& defaultIndex, const std::wstring& undefinedLabel)
{
    // Lower-cased once for the placeholder comparison in DetermineDefaultForEnumCollection.
    const std::wstring lower = ToLower(undefinedLabel);
    rapidjson::Value::ConstMemberIterator member;
    if (JsonHelper::GetArrayMember(json, key, member))
    {
        // Only when the key is present: every existing entry is deactivated first, so entries the
        // array does not bring back stay inactive.
        for (KV_Enumeration* entry : list)
            entry->SetIsActive(false);
        try
        {
            for (const rapidjson::Value& element : member->value.GetArray())
            {
                auto* entry = new KV_Enumeration();
                try
                {
                    // A failing element frees its new entry and ends the loop through the catch
                    // below; entries merged before it stay, and the numbering step is skipped.
                    entry->Merge(element);
                }
                catch (...)
                {
                    delete entry;
                    throw;
                }
                // When ReplaceEnumOnStringValue reports that the list took the data over, the new
                // object is freed; otherwise the list takes ownership of it.
                if (KV_Helper::ReplaceEnumOnStringValue(list, entry))
                    delete entry;
                else
                    list.push_back(entry);
            }
            NumberEntriesWithoutValue(list);
        }
        catch (const std::exception&)
        {
        }
    }
    // The default is determined even when the key is absent, so an empty list still gets its
    // placeholder.
    if (determineDefault)
        DetermineDefaultForEnumCollection(list, defaultIndex, lower);
}

void KV_Project::DetermineDefaultForEnumCollection(EnumList& list, unsigned& defaultIndex,
                                                   const std::wstring& lowerUndefined)
{
    // Index 0 is the result in every case unless a later active entry is found.
    defaultIndex = 0;
    if (list.empty())
    {
        // Example: an empty priority list becomes one active entry built from the Undefined label
        // and its lower-case form, with default 0.
        list.push_back(new KV_Enumeration(UNDEFINED_LABEL, lowerUndefined, true));
    }
    else if (list.size() == 1)
    {
        // A single entry is reactivated only if it is the placeholder, matched case-insensitively
        // by its string value.
        if (ToLower(list[0]->GetStringValue()) == lowerUndefined)
            list[0]->SetIsActive(true);
    }
    else
    {
        // With several entries the first active one becomes the default: inactive, active, active
        // gives 1; if none is active, 0 stays.
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i]->IsActive())
            {
                defaultIndex = static_cast<unsigned>(i);
                break;
            }
        }
    }
}

void KV_Project::MergeKVEnumCollection(const rapidjson::Value& json, EnumList& list, const char* key,
                                       bool determineDefault, unsigned& defaultIndex)
{
    rapidjson::Value::ConstMemberIterator member;
    if (JsonHelper::GetArrayMember(json, key, member))
    {
        for (KV_Enumeration* entry : list)
            entry->SetIsActive(false);
        // Each element is tried on its own: a bad element is skipped and the rest are still
        // merged.
        for (const rapidjson::Value& element : member->value.GetArray())
        {
            try
            {
                AddOrMergeEnumJson(list, element);
            }
            catch (const std::exception&)
            {
            }
        }
    }
    if (determineDefault)
    {
        // Unlike the plain merge, the default is the first entry flagged as default; if none is,
        // defaultIndex keeps its previous value.
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i]->IsDefault())
            {
                defaultIndex = static_cast<unsigned>(i);
                break;
            }
        }
    }
}

void KV_Project::AddOrMergeEnumJson(EnumList& list, const rapidjson::Value& element)
{
    // Parsed into a temporary first, so an element that fails to parse leaves the list untouched.
    KV_Enumeration entry;
    entry.Merge(element);
    for (KV_Enumeration* existing : list)
    {
        // A match needs an equal set value or an equal non-empty string value; the first matching
        // entry takes over the fields and nothing is appended.
        const bool sameValue = existing->GetValue() != NO_EXTENSION_VALUE && existing->GetValue() == entry.GetValue();
        const bool sameString =
            !existing->GetStringValue().empty() && existing->GetStringValue() == entry.GetStringValue();
        if (sameValue || sameString)
        {
            TakeOverEntry(*existing, entry);
            return;
        }
    }
    // No match: a new heap entry receives the same fields and the list owns it.
    auto* added = new KV_Enumeration();
    TakeOverEntry(*added, entry);
    list.push_back(added);
}

void KV_Project::MergeMilestones(const rapidjson::Value& json, const char* key)
{
    try
    {
        rapidjson::Value::ConstMemberIterator member;
        // A missing key leaves the milestones, including their active flags, as they are.
        if (!JsonHelper::GetArrayMember(json, key, member))
            return;
        for (KV_Enumeration* entry : m_milestones)
            entry->SetIsActive(false);
        for (const rapidjson::Value& element : member->value.GetArray())
        {
            auto* milestone = new KV_Milestone(this);
            try
            {
                // As in MergeEnumCollection, a failing element ends the merge; milestones merged
                // before it stay and numbering is skipped.
                milestone->Merge(element);
            }
            catch (...)
            {
                delete milestone;
                throw;
            }
            // Matched case-insensitively by label; AddOrMergeMilestoneOnLabel takes ownership of
            // the milestone.
            AddOrMergeMilestoneOnLabel(milestone);
        }
        NumberEntriesWithoutValue(m_milestones);
    }
    catch (const std::exception&)
    {
    }
}

void KV_Project::MergeAreas(const rapidjson::Value& json, const char* key)
{
    try
    {
        rapidjson::Value::ConstMemberIterator member;
        if (!JsonHelper::GetArrayMember(json, key, member))
            return;
        for (KV_Enumeration* entry : m_areas)
            entry->SetIsActive(false);
        for (const rapidjson::Value& element : member->value.GetArray())
        {
            auto* area = new KV_Area();
            try
            {
                // Areas merge with the project passed in; otherwise the flow is that of
                // MergeMilestones.
                area->Merge(this, element);
            }
            catch (...)
            {
                delete area;
                throw;
            }
            AddOrMergeAreaOnLabel(area);
        }
        NumberEntriesWithoutValue(m_areas);
    }
    catch (const std::exception&)
    {
    }
}

namespace {

// Adds the entry, or lets the first existing entry that matches take over all its fields.
// A plain entry that a field's option merge left in the list takes over the plain part.
template <class Entry, class Match>
void AddOrTakeOver(KV_Project::EnumList& list, Entry* entry, Match match)
{
    // Ownership is taken at once, so the added object is freed on every path except being
    // appended.
    std::unique_ptr<Entry> added(entry);
    for (KV_Enumeration* existing : list)
    {
        if (existing == nullptr || !match(*existing, *added))
            continue;
        // An entry of the same dynamic type is assigned whole and the added object is then freed;
        // an entry of another type gets only the plain entry fields.
        if (auto* typed = dynamic_cast<Entry*>(existing))
            *typed = *added;
        else
            TakeOverEntry(*existing, *added);
        return;
    }
    list.push_back(added.release());
}

bool SameLabel(const KV_Enumeration& existing, const KV_Enumeration& added)
{
    // Example: "Phase 1" and "PHASE 1" match.
    return ToLower(existing.GetLabel()) == ToLower(added.GetLabel());
}

bool SameValueOrString(const KV_Enumeration& existing, const KV_Enumeration& added)
{
    // Equal numeric value, or equal string value when the existing one is non-empty.
    return existing.GetValue() == added.GetValue() ||
           (!existing.GetStringValue().empty() && existing.GetStringValue() == added.GetStringValue());
}

} // namespace

void KV_Project::AddOrMergeMilestoneOnLabel(KV_Milestone* milestone)
{
    AddOrTakeOver(m_milestones, milestone, SameLabel);
}

void KV_Project::AddOrMergeAreaOnLabel(KV_Area* area)
{
    AddOrTakeOver(m_areas, area, SameLabel);
}

// These value-based variants match much like AddOrMergeEnumJson, but a same-typed entry also takes
// over the subclass fields.
void KV_Project::AddOrMergeMilestone(KV_Milestone* milestone)
{
    AddOrTakeOver(m_milestones, milestone, SameValueOrString);
}

void KV_Project::AddOrMergeArea(KV_Area* area)
{
    AddOrTakeOver(m_areas, area, SameValueOrString);
}

void KV_Project::MergeFields(const rapidjson::Value& json)
{
    rapidjson::Value::ConstMemberIterator member;
    // Without a "fields" array no field changes.
    if (!JsonHelper::GetArrayMember(json, "fields", member))
        return;
    try
    {
        // One failing field ends the loop; fields merged before it keep their data.
        for (const rapidjson::Value& element : member->value.GetArray())
            MergeField(element);
    }
    catch (const std::exception&)
    {
    }
}

void KV_Project::MergeField(const rapidjson::Value& element)
{
    if (!element.IsObject())
        return;
    unsigned index = 0;
    // Elements without a numeric "index", or whose id is not in m_fields, are ignored.
    if (!JsonHelper::GetAsUnsignedInteger(element, "index", index))
        return;
    const KV_FieldId id = JsonConversions::ConvertFieldId(index);
    auto found = m_fields.find(id);
    if (found == m_fields.end())
        return;
    KV_Field* field = found->second;
    switch (id)
    {
    case KV_FieldId::AssignedTo:
        field->Merge(element);
        // Unassigned issues are allowed exactly when the assigned-to field offers a null option.
        m_unassignedIssueAllowed = field->HasNullOption(element);
        break;
    case KV_FieldId::Stage:
        // The stage and area fields carry their options under "values"; these are merged into the
        // milestone and area lists before the field itself.
        MergeMilestones(element, "values");
        field->Merge(element);
        break;
    case KV_FieldId::Area:
        MergeAreas(element, "values");
        field->Merge(element);
        break;
    default:
        field->Merge(element);
        break;
    }
}

bool KV_Project::FindEnumByLabel(const EnumList& list, const std::wstring& label, unsigned& index) const
{
    // Case-insensitive; the first match wins, and index is written only on success.
    const std::wstring lower = ToLower(label);
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (ToLower(list[i]->GetLabel()) == lower)
        {
            index = static_cast<unsigned>(i);
            return true;
        }
    }
    return false;
}

bool KV_Project::FindEnum(const EnumList& list, unsigned value, unsigned& index) const
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        // The first entry with this numeric value wins.
        if (list[i]->GetValue() == value)
        {
            index = static_cast<unsigned>(i);
            return true;
        }
    }
    return false;
}

bool KV_Project::FindEnum(const EnumList& list, const std::wstring& stringValue, unsigned& index) const
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        // Case-sensitive comparison, unlike FindEnumByLabel.
        if (list[i]->GetStringValue() == stringValue)
        {
            index = static_cast<unsigned>(i);
            return true;
        }
    }
    return false;
}

} // namespace Korvalith_internal
