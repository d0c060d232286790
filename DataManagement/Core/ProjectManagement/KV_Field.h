#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace Korvalith_internal {

class KV_Enumeration;

// One configurable issue field of a project. A list field either draws its options
// from one of the project's value lists (not owned) or keeps a list of its own.
class KV_Field
{
public:
    using OptionList = std::vector<KV_Enumeration*>;

    KV_Field();
    // Without an option list a field with options owns the list it creates on first need.
    KV_Field(bool hasOptions, OptionList* options);
    ~KV_Field();

    KV_Field(const KV_Field&) = delete;
    KV_Field& operator=(const KV_Field&) = delete;

    bool IsEnabled() const;
    void SetEnabled();
    bool IsMandatory() const;
    bool IsCustom() const;
    int32_t GetType() const;
    std::wstring GetLabel() const;
    bool HasOptions() const;
    bool OwnsOptions() const;

    unsigned GetNumberOfOptions() const;
    KV_Enumeration* GetOptionByIndex(unsigned index) const;
    unsigned GetDefaultOptionIndex() const;
    void SetDefaultOptionIndex(unsigned index);
    bool FindOption(const std::wstring& text, unsigned& index) const;
    unsigned GetOptionIndex(const std::wstring& text) const;
    unsigned GetOptionIndex(unsigned value) const;
    unsigned AddOption(const std::wstring& label, bool active);

    // Whether the field description offers an option with numeric value 0; false without a value list.
    bool HasNullOption(const rapidjson::Value& json) const;
    // Merges a field description of the server.
    void Merge(const rapidjson::Value& json);
    // Takes over another field's switches and, when it owns them, copies of its options.
    void Merge(const KV_Field& other);
    void MergeOptionCollection(const rapidjson::Value& json, const char* key, unsigned& defaultIndex);

private:
    void ReleaseOwnOptions();

    bool m_enabled = false;
    bool m_mandatory = false;
    bool m_custom = false;
    int32_t m_type = 0;
    std::wstring m_label;
    bool m_hasOptions = false;
    bool m_ownsOptions = false;
    OptionList* m_options = nullptr;
    unsigned m_defaultOptionIndex = 4294967295u;
};

} // namespace Korvalith_internal
