#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Korvalith_internal {

// Files of a loaded archive that are still inside it: the work folder names
// them (by absolute path), but one is written there only when something reads
// it. Every reader of such a path asks here first: Materialise before reading
// the bytes, IsRegularFile/Exists/Size instead of asking the disk. A path that
// is kept nowhere is answered from the disk alone. Process-wide; Reset
// forgets everything.
class KV_ArchiveFiles
{
public:
    // What reads a kept file out of its archive; thread-safe.
    class Source
    {
    public:
        virtual ~Source() = default;
        // Writes the entry's bytes to target (beside it first, then renamed
        // over it), checked against the archive's sizes and checksum; false
        // with the reason when the archive changed or the entry is damaged.
        virtual bool Extract(const std::string& entry, const std::string& target, std::string& why) = 0;
        // Up to capacity bytes from the start of the entry; false with the reason.
        virtual bool ReadHead(const std::string& entry, unsigned char* buffer, std::size_t capacity, std::size_t& read,
                              std::string& why) = 0;
    };

    // A kept file: the entry of that source, of that size unpacked.
    struct Kept
    {
        std::shared_ptr<Source> source;
        std::string entry;
        std::uint64_t size = 0;
    };

    static KV_ArchiveFiles& Shared();

    // A load keeps the pictures in its archive only when they unpack to at
    // least this much: a few pictures cost little to write, and the unpack
    // folder then holds the archive whole, as it always did. 16 MB unless set.
    static constexpr std::uint64_t kKeepFrom = std::uint64_t(16) << 20;
    void SetKeepFrom(std::uint64_t bytes);
    std::uint64_t KeepFrom() const;
    // Whether a load reads the files it keeps from a private copy of its
    // archive, so that a save has them whatever becomes of the file: yes
    // unless set (benchmarks measure a load without one).
    void SetCopyArchives(bool copy);
    bool CopyArchives() const;

    // The file at path is that entry, not written yet.
    void Keep(const std::string& path, const Kept& kept);
    // Forgets the kept files below the folder (a folder emptied or replaced).
    void ForgetUnder(const std::string& folder);
    // The folder was renamed: its kept files move along.
    void MoveFolder(const std::string& from, const std::string& to);
    // Forgets everything, and keeps from kKeepFrom (with a copy) again.
    void Reset();

    // Writes a kept file that is not written yet; true when the path needs
    // nothing (not kept, or written already). False with the reason when the
    // archive cannot give it.
    bool Materialise(const std::string& path, std::string& why);
    // The entry the path still stands for: kept and not written yet, or
    // written by Materialise and not touched since. False for anything else.
    bool Find(const std::string& path, Kept& kept) const;

    // A kept file (in a folder that is still there) or a regular file on disk (links not followed).
    bool IsRegularFile(const std::string& path) const;
    // A kept file, or anything on disk (links followed).
    bool Exists(const std::string& path) const;
    // The size of a kept file or of a regular file on disk; false otherwise.
    bool Size(const std::string& path, std::uint64_t& size) const;
    // Up to capacity bytes from the start of a kept file (not written for
    // it) or of a regular file on disk; false when neither can be read, with
    // the reason when the path is a kept file.
    bool ReadHead(const std::string& path, unsigned char* buffer, std::size_t capacity, std::size_t& read,
                  std::string& why) const;

    // Files kept and not written yet (for tests and benchmarks).
    std::size_t UnwrittenCount() const;

private:
    struct Record
    {
        Kept kept;
        bool written = false;
        // What Materialise wrote: a file changed since is no longer the entry.
        std::int64_t writtenSize = -1;
        std::int64_t writtenTime = 0;
    };

    // The record of a kept file not written yet, whose folder is still there; null otherwise.
    const Record* Pending(const std::string& path) const;

    mutable std::mutex m_mutex;
    std::map<std::string, Record> m_files;
    std::uint64_t m_keepFrom = kKeepFrom;
    bool m_copyArchives = true;
};

} // namespace Korvalith_internal
