#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <new>

namespace Korvalith_internal {

// A list of pointers (not owned) one pointer wide: count, capacity and the
// entries share one heap block, and an empty list has none. Every tracked
// model object keeps its cells and child nodes in two of these, where a
// std::vector would take three pointers each.
template <class T>
class KV_PointerList
{
public:
    KV_PointerList() = default;
    KV_PointerList(const KV_PointerList&) = delete;
    KV_PointerList& operator=(const KV_PointerList&) = delete;
    ~KV_PointerList() { std::free(m_block); }

    T* const* begin() const { return m_block ? Items() : nullptr; }
    T* const* end() const { return m_block ? Items() + m_block->size : nullptr; }
    std::size_t size() const { return m_block ? m_block->size : 0; }
    bool empty() const { return size() == 0; }

    // Frees the block: a cleared list is as small as a new one.
    void clear()
    {
        std::free(m_block);
        m_block = nullptr;
    }
    void push_back(T* entry)
    {
        Reserve(size() + 1);
        Items()[m_block->size++] = entry;
    }
    void assign(std::initializer_list<T*> entries)
    {
        if (m_block)
            m_block->size = 0;
        Reserve(entries.size());
        for (T* entry : entries)
            Items()[m_block->size++] = entry;
    }

private:
    struct Header
    {
        std::uint32_t size;
        std::uint32_t capacity;
    };

    T** Items() const { return reinterpret_cast<T**>(m_block + 1); }

    // Grows to the exact need first (most lists are filled once), then doubles.
    void Reserve(std::size_t wanted)
    {
        const std::uint32_t capacity = m_block ? m_block->capacity : 0;
        if (wanted <= capacity && m_block)
            return;
        std::size_t grown = capacity == 0 ? wanted : capacity * std::size_t{2};
        if (grown < wanted)
            grown = wanted;
        void* block = std::realloc(m_block, sizeof(Header) + grown * sizeof(T*));
        if (block == nullptr)
            throw std::bad_alloc();
        const bool fresh = m_block == nullptr;
        m_block = static_cast<Header*>(block);
        if (fresh)
            m_block->size = 0;
        m_block->capacity = static_cast<std::uint32_t>(grown);
    }

    Header* m_block = nullptr;
};

} // namespace Korvalith_internal
