#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "KV_Enumeration.h"
#include "KV_HelperFunctions.h"
#include "KV_User.h"

namespace Korvalith_internal {

// The first position of each key of a value list (or the user list): lower-case
// label, numeric value and string value of every entry, and for users their
// GUID, lower-case e-mail and the lower-case texts a combined user look-up
// compares. Built on first use; rebuilt when the list's length changed or one
// of its entries reported a change or its end (KV_Enumeration::SetWatch).
// The caller holds the project's data lock.
class KV_EnumerationIndex
{
public:
    enum Key
    {
        Label,       // lower-case label
        StringValue, // exact
        Guid,        // a user's GUID, exact
        Email,       // a user's lower-case e-mail
        Combined,    // a user's lower-case e-mail, name, last name and "first last"
        KeyCount
    };

    using List = std::vector<KV_Enumeration*>;

    bool Find(const List& list, Key key, const std::wstring& text, unsigned& position)
    {
        Refresh(list);
        const auto found = m_texts[key].find(text);
        if (found == m_texts[key].end())
            return false;
        position = found->second;
        return true;
    }

    bool FindValue(const List& list, unsigned value, unsigned& position)
    {
        Refresh(list);
        const auto found = m_values.find(value);
        if (found == m_values.end())
            return false;
        position = found->second;
        return true;
    }

    // The caller appended the list's last entry right after a look-up: index it
    // without a rebuild.
    void Appended(const List& list)
    {
        if (m_size + 1 != list.size())
        {
            m_size = NOT_BUILT;
            return;
        }
        Index(*list.back(), static_cast<unsigned>(list.size() - 1));
        m_size = list.size();
        m_revision = m_watch->load(std::memory_order_acquire);
    }

private:
    static constexpr std::size_t NOT_BUILT = ~std::size_t(0);

    void Refresh(const List& list)
    {
        const std::uint64_t revision = m_watch->load(std::memory_order_acquire);
        if (m_size == list.size() && m_revision == revision)
            return;
        for (auto& texts : m_texts)
            texts.clear();
        m_values.clear();
        for (std::size_t position = 0; position < list.size(); ++position)
            if (list[position] != nullptr)
                Index(*list[position], static_cast<unsigned>(position));
        m_size = list.size();
        m_revision = revision;
    }

    void Index(const KV_Enumeration& entry, unsigned position)
    {
        entry.SetWatch(m_watch);
        // emplace keeps the first position of a key.
        m_texts[Label].emplace(ToLower(entry.GetLabel()), position);
        m_texts[StringValue].emplace(entry.GetStringValue(), position);
        m_values.emplace(entry.GetValue(), position);
        const KV_User* user = dynamic_cast<const KV_User*>(&entry);
        if (user == nullptr)
            return;
        m_texts[Guid].emplace(user->GetGuid(), position);
        m_texts[Email].emplace(user->GetLoweredEmail(), position);
        const std::wstring texts[] = {ToLower(user->GetEmail()), ToLower(user->GetName()),
                                      ToLower(user->GetLastName()),
                                      ToLower(user->GetFirstName() + L" " + user->GetLastName())};
        for (const std::wstring& text : texts)
            m_texts[Combined].emplace(text, position);
    }

    std::unordered_map<std::wstring, unsigned> m_texts[KeyCount];
    std::unordered_map<unsigned, unsigned> m_values;
    KV_Enumeration::Watch m_watch = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::size_t m_size = NOT_BUILT;
    std::uint64_t m_revision = 0;
};

} // namespace Korvalith_internal
