#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <rapidjson/document.h>

namespace Korvalith_internal {

// One entry of a project's value list (statuses, types, priorities, labels,
// visibilities, projection types, favourites sets, field options). Issues
// refer to an entry by its position in the list, so entries are plain values
// without change tracking and are updated in place.
class KV_Enumeration
{
public:
    // The numeric value of an entry that has none.
    static constexpr std::uint32_t NO_VALUE = 4294967295u;

    KV_Enumeration();
    // The string value equals the label.
    KV_Enumeration(const std::wstring& label, unsigned value, bool active);
    // Without numeric value.
    KV_Enumeration(const std::wstring& label, const std::wstring& stringValue, bool active);
    KV_Enumeration(const KV_Enumeration& source);
    KV_Enumeration& operator=(const KV_Enumeration& source);
    virtual ~KV_Enumeration();

    // The counter of the look-up index of the list that holds the entry: it
    // grows whenever the entry changes a text or value a look-up goes by, or
    // is destroyed, so the index knows when it is out of date.
    using Watch = std::shared_ptr<std::atomic<std::uint64_t>>;
    void SetWatch(const Watch& watch) const;

    virtual unsigned GetValue() const;
    virtual std::wstring GetStringValue() const;
    virtual std::wstring GetLabel() const;
    virtual bool IsActive() const;
    virtual bool IsDefault() const;

    void SetValue(unsigned value);
    void SetValue(const std::wstring& stringValue);
    void SetLabel(const std::wstring& label);
    void SetIsActive(bool active);
    void SetDefault(bool isDefault);

    // Fills the entry from one element of a server list: a plain string
    // (label and string value) or an object with "internal_id", "value",
    // "label", "is_active" and "is_default". The numeric value is always reset.
    void Merge(const rapidjson::Value& value);

protected:
    void NoteChange();

    // Reads "internal_id", "value" and "label" (label falls back to the
    // string value); shared by the entry kinds.
    void MergeIdentity(const rapidjson::Value& value);

    std::wstring m_label;
    std::uint32_t m_value = NO_VALUE;
    std::wstring m_stringValue;
    bool m_active = true;
    bool m_default = false;

private:
    mutable Watch m_watch;
};

} // namespace Korvalith_internal
