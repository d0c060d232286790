#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Zip_UnzipInternal.h"

namespace zip_unzip {

// Writes an archive without libzip once every entry's compressed bytes,
// checksum and sizes are known: each entry's place in the file is known
// then, so several workers write entries side by side, and an entry of an
// archive a load kept is copied from where the load's reading of its
// directory puts it, in large reads and writes: its local header checked
// against the entry, its bytes against its checksum and size (a deflated
// one inflated for that) on the way.
class DirectWriter
{
public:
    // Files up to this size are read whole; larger ones are streamed by libzip.
    static constexpr std::uint64_t kWholeFileBytes = 64u << 20;

    // Whether the entries can be written this way: folders, bytes in memory
    // or deflated ahead, files read whole and entries of a kept archive.
    static bool Handles(const std::vector<PackEntry>& entries);

    // Writes the entries (pictures in stored blocks, the rest deflated,
    // copies as stored, except those compressed neither stored nor deflated,
    // which are deflated) into the empty file open for writing; false with
    // the reason, which names an entry that failed its check. Kept archives'
    // mutexes are held by the caller.
    static bool Write(int descriptor, const std::vector<PackEntry>& entries, const Zip_Unzip::Progress& progress,
                      std::string& why);
    // Checks the stored and deflated entries of kept archives as Write
    // checks what it copies, without writing; false with the reason. For
    // copies libzip makes. Kept archives' mutexes are held by the caller.
    static bool CheckCopies(const std::vector<PackEntry>& entries, std::string& why);
};

} // namespace zip_unzip
