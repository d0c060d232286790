#pragma once

// The process's file mode creation mask set while the object lives, the one
// before restored at the end.
#include <sys/stat.h>

namespace test_support {

class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : m_before(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_before); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_before;
};

} // namespace test_support
