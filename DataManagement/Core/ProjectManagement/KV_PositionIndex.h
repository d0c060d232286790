#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

namespace Korvalith_internal {

// The first position of each key in a list that its owner keeps in step:
// look-ups by key in constant time instead of a pass over the list. The owner
// appends, renames and rebuilds it as the list changes, and rebuilds it when
// it covers fewer or more positions than the list has; a key seen twice
// leaves a mark, after which a rename rebuilds rather than guesses.
class KV_PositionIndex
{
public:
    // Drops everything and indexes the list anew; keyOf(position) gives the key.
    template <class KeyOf>
    void Rebuild(unsigned count, KeyOf keyOf)
    {
        Clear();
        m_positions.reserve(count);
        for (unsigned position = 0; position < count; ++position)
            Append(keyOf(position), position);
        m_covered = count;
    }

    // The key at a position; of two positions of one key the lower counts.
    void Append(const std::wstring& key, unsigned position)
    {
        if (position >= m_covered)
            m_covered = position + 1;
        const auto entry = m_positions.emplace(key, position);
        if (entry.second)
            return;
        m_duplicates = true;
        if (position < entry.first->second)
            entry.first->second = position;
    }

    // The entry at position, indexed under oldKey, now has newKey. False when
    // the index cannot tell (the caller rebuilds it).
    bool Rename(const std::wstring& oldKey, const std::wstring& newKey, unsigned position)
    {
        if (m_duplicates)
            return false;
        const auto old = m_positions.find(oldKey);
        if (old == m_positions.end() || old->second != position)
            return false;
        m_positions.erase(old);
        Append(newKey, position);
        return true;
    }

    bool Find(const std::wstring& key, unsigned& position) const
    {
        const auto found = m_positions.find(key);
        if (found == m_positions.end())
            return false;
        position = found->second;
        return true;
    }

    template <class Visit>
    void ForEachKey(Visit visit) const
    {
        for (const auto& entry : m_positions)
            visit(entry.first);
    }

    void Clear()
    {
        m_positions.clear();
        m_duplicates = false;
        m_covered = 0;
    }

    // Whether the index was built for a list of this length.
    bool Covers(std::size_t count) const { return m_covered == count; }

private:
    std::unordered_map<std::wstring, unsigned> m_positions;
    bool m_duplicates = false;
    std::size_t m_covered = 0;
};

} // namespace Korvalith_internal
