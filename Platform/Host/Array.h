/*
 * Wraps a std::vector behind the host's array calls. No index is checked: operator[], Insert and
 * Delete pass it straight to the vector, so the caller keeps it in range.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace GS {

// The host's growable array.
template <typename T>
class Array
{
public:
    Array() = default;
    Array(std::initializer_list<T> items) : items_(items) {}

    void Push(const T& item) { items_.push_back(item); }
    // The index may equal the size, which appends; a larger one is undefined.
    void Insert(std::size_t index, const T& item) { items_.insert(items_.begin() + index, item); }
    void Delete(std::size_t index) { items_.erase(items_.begin() + index); }
    void Clear() { items_.clear(); }
    void SetSize(std::size_t size) { items_.resize(size); }
    std::size_t GetSize() const { return items_.size(); }
    bool IsEmpty() const { return items_.empty(); }
    // A linear search using T's operator==.
    bool Contains(const T& item) const { return std::find(items_.begin(), items_.end(), item) != items_.end(); }
    T& operator[](std::size_t index) { return items_[index]; }
    const T& operator[](std::size_t index) const { return items_[index]; }
    // The array must not be empty.
    T& GetLast() { return items_.back(); }
    // Equal when sizes match and elements are equal in order.
    bool operator==(const Array& other) const { return items_ == other.items_; }

    // Vector iterators allow range-for; Push, Insert and Delete can invalidate them as with
    // std::vector.
    typename std::vector<T>::iterator begin() { return items_.begin(); }
    typename std::vector<T>::iterator end() { return items_.end(); }
    typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
    typename std::vector<T>::const_iterator end() const { return items_.end(); }

private:
    std::vector<T> items_;
};

} // namespace GS
