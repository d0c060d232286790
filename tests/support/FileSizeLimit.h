#pragma once

// A file size limit (RLIMIT_FSIZE) on this process while it lives, as when a
// disk is nearly full; SIGXFSZ is ignored meanwhile, as the programs have it,
// so a write beyond the limit fails with EFBIG. Both are restored at the end.
#include <csignal>

#include <sys/resource.h>

namespace test_support {

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {bytes, m_before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_before
    {
    };
    void (*m_signal)(int) = SIG_DFL;
};

} // namespace test_support
