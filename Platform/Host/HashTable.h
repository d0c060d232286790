#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace GS {

// The host's key-value table; enumeration follows insertion order.
template <typename Key, typename Value>
class HashTable
{
public:
    // Adds the pair; false (and nothing changed) when the key is present.
    bool Add(const Key& key, const Value& value)
    {
        if (Find(key) != nullptr)
            return false;
        pairs.emplace_back(key, value);
        return true;
    }
    // Adds the pair or replaces the value of a present key in its place.
    void Put(const Key& key, const Value& value)
    {
        if (Value* present = Find(key))
            *present = value;
        else
            pairs.emplace_back(key, value);
    }
    bool ContainsKey(const Key& key) const { return Find(key) != nullptr; }
    // The value of the key; the key must be present.
    const Value& Get(const Key& key) const { return *Find(key); }
    bool Get(const Key& key, Value* value) const
    {
        const Value* present = Find(key);
        if (present != nullptr && value != nullptr)
            *value = *present;
        return present != nullptr;
    }
    bool Delete(const Key& key)
    {
        for (auto it = pairs.begin(); it != pairs.end(); ++it)
            if (it->first == key) {
                pairs.erase(it);
                return true;
            }
        return false;
    }
    std::size_t GetSize() const { return pairs.size(); }
    bool IsEmpty() const { return pairs.empty(); }
    void Clear() { pairs.clear(); }

    typename std::vector<std::pair<Key, Value>>::const_iterator begin() const { return pairs.begin(); }
    typename std::vector<std::pair<Key, Value>>::const_iterator end() const { return pairs.end(); }

private:
    Value* Find(const Key& key)
    {
        for (auto& pair : pairs)
            if (pair.first == key)
                return &pair.second;
        return nullptr;
    }
    const Value* Find(const Key& key) const { return const_cast<HashTable*>(this)->Find(key); }

    std::vector<std::pair<Key, Value>> pairs;
};

} // namespace GS
