/*
 * Implements a project issue field whose options are KV_Enumeration pointers in a vector the field
 * either borrowed or owns. Merge from JSON reads the field's switches and, for a field with
 * options, folds the server's 'values' array into the list through MergeOptionCollection, which
 * also picks the default index. Merge from another field copies switches and ownership,
 * deep-copying options only when the source owns them. GetOptionByIndex and GetOptionIndex throw
 * KV_Exception when an index or value is missing.
 */
#include "KV_Field.h"

#include "JsonHelper.h"
#include "KV_Enumeration.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

namespace {
// Marks 'no option'; it is also the header's initial default index, so a field whose merge picked
// no default still reports this value.
const unsigned NO_INDEX = 4294967295u;
}

KV_Field::KV_Field() = default;

KV_Field::KV_Field(bool hasOptions, OptionList* options)
    : m_hasOptions(hasOptions), m_ownsOptions(hasOptions && options == nullptr), m_options(options)
{
}

KV_Field::~KV_Field()
{
    ReleaseOwnOptions();
}

void KV_Field::ReleaseOwnOptions()
{
    if (m_ownsOptions && m_options != nullptr)
    {
        for (KV_Enumeration* option : *m_options)
            delete option;
        delete m_options;
    }
    // The pointer is cleared only for an owned list; a borrowed pointer survives this call.
    if (m_ownsOptions)
        m_options = nullptr;
}

bool KV_Field::IsEnabled() const { return m_enabled; }
void KV_Field::SetEnabled() { m_enabled = true; }
bool KV_Field::IsMandatory() const { return m_mandatory; }
bool KV_Field::IsCustom() const { return m_custom; }
int32_t KV_Field::GetType() const { return m_type; }
std::wstring KV_Field::GetLabel() const { return m_label; }
bool KV_Field::HasOptions() const { return m_hasOptions; }
bool KV_Field::OwnsOptions() const { return m_ownsOptions; }

unsigned KV_Field::GetNumberOfOptions() const
{
    return m_options == nullptr ? 0u : static_cast<unsigned>(m_options->size());
}

KV_Enumeration* KV_Field::GetOptionByIndex(unsigned index) const
{
    // A null list counts as zero options, so this check also keeps the dereference below from
    // touching a null list.
    if (index >= GetNumberOfOptions())
        throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
    return (*m_options)[index];
}

unsigned KV_Field::GetDefaultOptionIndex() const { return m_defaultOptionIndex; }

void KV_Field::SetDefaultOptionIndex(unsigned index)
{
    if (m_options == nullptr || index >= m_options->size())
        return;
    m_defaultOptionIndex = index;
    (*m_options)[index]->SetDefault(true);
}

bool KV_Field::FindOption(const std::wstring& text, unsigned& index) const
{
    if (m_options == nullptr)
        return false;
    // The index is reset only when a list exists; with no list the caller's value is left as it
    // was, which is why both callers preset NO_INDEX.
    index = NO_INDEX;
    for (size_t i = 0; i < m_options->size(); ++i)
    {
        if ((*m_options)[i]->GetStringValue() == text)
        {
            index = static_cast<unsigned>(i);
            return true;
        }
    }
    return false;
}

unsigned KV_Field::GetOptionIndex(const std::wstring& text) const
{
    unsigned index = NO_INDEX;
    if (!FindOption(text, index))
        throw KV_Exception(KV_ErrorCode::NotFound, L"Value not found", 0);
    return index;
}

unsigned KV_Field::GetOptionIndex(unsigned value) const
{
    if (m_options != nullptr)
    {
        for (size_t i = 0; i < m_options->size(); ++i)
            if ((*m_options)[i]->GetValue() == value)
                return static_cast<unsigned>(i);
    }
    throw KV_Exception(KV_ErrorCode::NotFound, L"Value not found", 0);
}

unsigned KV_Field::AddOption(const std::wstring& label, bool active)
{
    // Trimming before the lookup makes ' A ' find an existing 'A'; a duplicate returns the
    // existing index and its active flag is left unchanged.
    const std::wstring trimmed = Trim(label);
    unsigned index = NO_INDEX;
    if (FindOption(trimmed, index))
        return index;
    if (m_options == nullptr)
    {
        if (!m_ownsOptions)
            throw KV_Exception(KV_ErrorCode::GeneralServerError, L"Adding option to field that has no container", 0);
        m_options = new OptionList();
    }
    // The new option's value is its position, so the third option added to an empty list gets
    // value and index 2.
    m_options->push_back(new KV_Enumeration(trimmed, static_cast<unsigned>(m_options->size()), active));
    return static_cast<unsigned>(m_options->size() - 1);
}

bool KV_Field::HasNullOption(const rapidjson::Value& json) const
{
    // A field without a value list (the assignee field of some servers) offers no options at all.
    rapidjson::Value::ConstMemberIterator values;
    if (!JsonHelper::GetArrayMember(json, "values", values))
        return false;
    for (const rapidjson::Value& element : values->value.GetArray())
    {
        KV_Enumeration option;
        option.Merge(element);
        if (option.GetValue() == 0)
            return true;
    }
    return false;
}

void KV_Field::Merge(const rapidjson::Value& json)
{
    if (!json.IsObject())
        return;
    JsonHelper::GetAsString(json, "label", m_label);
    JsonHelper::GetAsBool(json, "mandatory", m_mandatory);
    bool disabled = false;
    JsonHelper::GetAsBool(json, "is_disabled", disabled);
    m_enabled = !disabled;
    // A non-empty label marks the field custom; nothing here sets it back to false.
    if (!m_label.empty())
        m_custom = true;
    if (!m_hasOptions)
        return;
    // An owning field creates its list on the first merge; a borrowing field without a list leaves
    // MergeOptionCollection nothing to fill.
    if (m_ownsOptions && m_options == nullptr)
        m_options = new OptionList();
    MergeOptionCollection(json, "values", m_defaultOptionIndex);
}

void KV_Field::Merge(const KV_Field& other)
{
    if (&other == this)
        return;
    m_enabled = other.m_enabled;
    m_mandatory = other.m_mandatory;
    m_custom = other.m_custom;

    // Keep the option pointer consistent with the ownership taken over, so that a
    // field never frees a project's value list nor leaks a list of its own.
    if (m_ownsOptions != other.m_ownsOptions)
    {
        ReleaseOwnOptions();
        m_options = nullptr;
    }
    m_ownsOptions = other.m_ownsOptions;

    // When the other borrows its list no pointer is taken over: this field keeps its own borrowed
    // pointer, or none after giving up ownership.
    if (other.m_ownsOptions && other.m_options != nullptr)
    {
        ReleaseOwnOptions();
        m_options = new OptionList();
        for (const KV_Enumeration* source : *other.m_options)
        {
            auto* copy = new KV_Enumeration(source->GetLabel(), source->GetStringValue(), source->IsActive());
            // The copy keeps the source's numeric value and default flag as well as its label,
            // string value and active flag.
            copy->SetValue(source->GetValue());
            copy->SetDefault(source->IsDefault());
            m_options->push_back(copy);
        }
    }
}

void KV_Field::MergeOptionCollection(const rapidjson::Value& json, const char* key, unsigned& defaultIndex)
{
    if (m_options == nullptr)
        return;
    OptionList& options = *m_options;

    rapidjson::Value::ConstMemberIterator member;
    if (JsonHelper::GetArrayMember(json, key, member))
    {
        // Every existing option is first marked inactive, so options absent from the server's
        // array stay listed but inactive.
        for (KV_Enumeration* option : options)
            option->SetIsActive(false);
        try
        {
            for (const rapidjson::Value& element : member->value.GetArray())
            {
                auto* option = new KV_Enumeration();
                try
                {
                    option->Merge(element);
                }
                catch (...)
                {
                    delete option;
                    // The parsed element is freed and the error rethrown to the catch below, which
                    // ends the loop; options merged before the bad element are kept.
                    throw;
                }
                // When the helper reports a match, the parsed object is deleted instead of stored;
                // otherwise the list takes ownership of it.
                if (KV_Helper::ReplaceEnumOnStringValue(options, option))
                    delete option;
                else
                    options.push_back(option);
            }
        }
        catch (const std::exception&)
        {
        }
    }

    if (options.empty())
        return;
    // A flagged default wins first, then the first active option; with neither, defaultIndex keeps
    // its old value. Options [inactive, active, active] with no default give index 1.
    for (size_t i = 0; i < options.size(); ++i)
    {
        if (options[i]->IsDefault())
        {
            defaultIndex = static_cast<unsigned>(i);
            return;
        }
    }
    for (size_t i = 0; i < options.size(); ++i)
    {
        if (options[i]->IsActive())
        {
            defaultIndex = static_cast<unsigned>(i);
            return;
        }
    }
}

} // namespace Korvalith_internal
