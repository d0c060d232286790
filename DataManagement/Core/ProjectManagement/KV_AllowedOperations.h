#pragma once

#include <cstddef>
#include <memory>

#include "KV_Operation.h"

namespace Korvalith_internal {

// The allowed operations of one tracked model object, one pointer wide: the
// set is made on the first write. Points, the most numerous objects, keep
// their one guarding operation apart and never make one.
class KV_AllowedOperations
{
public:
    KV_AllowedOperations() = default;
    KV_AllowedOperations(const KV_AllowedOperations& other) { *this = other; }
    KV_AllowedOperations& operator=(const KV_AllowedOperations& other) { return *this = other.Read(); }
    KV_AllowedOperations& operator=(const KV_OperationSet& operations)
    {
        if (&operations != m_set.get())
            Write() = operations;
        return *this;
    }

    // Read access; without a set the empty one answers.
    operator const KV_OperationSet&() const { return Read(); }
    // Write access, for the helpers that fill a set in place.
    operator KV_OperationSet&() { return Write(); }

    bool insert(KV_Operation operation) { return Write().insert(operation); }
    std::size_t erase(KV_Operation operation) { return m_set ? m_set->erase(operation) : 0; }
    std::size_t count(KV_Operation operation) const { return Read().count(operation); }
    bool contains(KV_Operation operation) const { return Read().contains(operation); }
    bool empty() const { return Read().empty(); }
    std::size_t size() const { return Read().size(); }
    void clear()
    {
        if (m_set)
            m_set->clear();
    }
    KV_OperationSet::const_iterator begin() const { return Read().begin(); }
    KV_OperationSet::const_iterator end() const { return Read().end(); }
    KV_AllowedOperations& operator|=(const KV_OperationSet& other)
    {
        Write() |= other;
        return *this;
    }
    bool operator==(const KV_OperationSet& other) const { return Read() == other; }
    bool operator!=(const KV_OperationSet& other) const { return Read() != other; }

private:
    const KV_OperationSet& Read() const
    {
        static const KV_OperationSet none;
        return m_set ? *m_set : none;
    }
    KV_OperationSet& Write()
    {
        if (!m_set)
            m_set = std::make_unique<KV_OperationSet>();
        return *m_set;
    }

    std::unique_ptr<KV_OperationSet> m_set;
};

} // namespace Korvalith_internal
