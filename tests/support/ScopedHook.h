#pragma once

// A process-wide test hook, set while the guard lives; the one it replaced is
// set again when the guard goes.
#include <utility>

namespace test_support {

template <typename Hook>
class ScopedHook
{
public:
    // set: the library's setter, which returns the hook it replaces.
    using Setter = Hook (*)(Hook);

    ScopedHook(Setter set, Hook hook) : m_set(set), m_previous(set(std::move(hook))) {}
    ~ScopedHook() { m_set(std::move(m_previous)); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

private:
    Setter m_set;
    Hook m_previous;
};

} // namespace test_support
