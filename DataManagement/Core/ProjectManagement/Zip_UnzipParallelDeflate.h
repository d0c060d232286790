#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Zip_UnzipInternal.h"

namespace zip_unzip {

// Deflated parts are compressed by several workers at once, each into archives
// of its own in memory; the target then copies their compressed bytes as they
// are. Where each part ended up: archive and entry.
class ParallelDeflate
{
public:
    bool Run(const std::vector<PackEntry>& entries, const std::vector<std::size_t>& wanted, std::string& why);

    bool Find(std::size_t entry, zip_t*& archive, zip_uint64_t& index) const;

private:
    struct Location
    {
        zip_t* archive = nullptr;
        zip_uint64_t index = 0;
    };

    // Takes parts in turns (a few at a time) and packs them into batches.
    void Work(const std::vector<PackEntry>& entries, const std::vector<std::size_t>& wanted,
              std::atomic<std::size_t>& next);

    Failure m_failure;
    std::mutex m_mutex;
    std::vector<Location> m_located;
    std::vector<std::unique_ptr<zip_t, ZipCloser>> m_readers;
};

} // namespace zip_unzip
