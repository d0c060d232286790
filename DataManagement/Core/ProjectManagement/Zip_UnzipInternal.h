#pragma once

// What the pieces of Zip_Unzip share (reading, writing, deflating, pictures);
// not part of the library's interface.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <zip.h>

#include "KV_ArchiveFiles.h"
#include "KV_File.h"
#include "KV_WorkPool.h"
#include "StringConversions.h"
#include "Zip_Unzip.h"

namespace zip_unzip {

// One entry of an archive's central directory.
struct LayoutEntry
{
    std::string name; // as stored, not converted
    // As libzip reads it: the Info-ZIP Unicode Path field's name where that
    // field's checksum matches the stored name, else the stored name.
    std::string nameAsRead;
    std::uint16_t flags = 0;
    std::uint16_t method = ZIP_CM_STORE;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0; // of the local header
};

} // namespace zip_unzip

// An archive a load keeps open (its entries all checked) for the files it
// left in it: written to disk on demand, or copied into a new archive as they
// are stored. The project's load reads it from a private copy (see
// Limits::copyKept) once the load has ended, which no other program changes;
// any other file read is trusted only while its size and modification time
// stay as they were when it was opened, and a file renamed over it is no
// matter: the open one is read.
class Zip_Unzip::KeptArchive : public Korvalith_internal::KV_ArchiveFiles::Source
{
public:
    struct State;
    explicit KeptArchive(std::unique_ptr<State> state);
    ~KeptArchive() override;
    KeptArchive(const KeptArchive&) = delete;
    KeptArchive& operator=(const KeptArchive&) = delete;

    bool Extract(const std::string& entry, const std::string& target, std::string& why) override;
    bool ReadHead(const std::string& entry, unsigned char* buffer, std::size_t capacity, std::size_t& read,
                  std::string& why) override;

    // Whoever reads through the archive holds this (libzip's archives are not thread-safe).
    std::mutex& Mutex();
    // The archive for copying entries, with Mutex held (after Settle); null with the reason when the file changed.
    zip_t* Archive(std::string& why);
    // Waits for the private copy the load is making, if any, and reads from
    // it from then on (Mutex held); false with the reason, every time, when
    // the copy failed or the file changed before the copy ended.
    bool Settle(std::string& why);
    // Stops a private copy still being made and waits for it; the file opened is read from then on.
    void StopCopy();
    // False with the reason when the file changed since it was opened (Mutex held).
    bool Unchanged(std::string& why);
    // The archive file, for reading entries where they lie (Mutex held); -1 when there is none.
    int Descriptor() const;
    // The index of a kept file's entry; false when it is none.
    bool Index(const std::string& name, zip_uint64_t& index) const;
    // Where the entry lies and what it holds, as the load read the directory;
    // null when the directory was one only libzip reads.
    const zip_unzip::LayoutEntry* Layout(zip_uint64_t index) const;

    State& Inner() { return *m_state; }

private:
    std::unique_ptr<State> m_state;
};

namespace zip_unzip {

using Korvalith_internal::KV_WorkPool;

inline std::string Utf8(const std::wstring& text) { return VARZO::StringConversions::WstringToString(text); }
// For messages: a name from an archive need not be UTF-8, and must still show.
inline std::wstring Wide(const std::string& text)
{
    std::wstring wide;
    VARZO::StringConversions::StringToWstringReplacing(text.data(), text.size(), wide);
    return wide;
}

inline std::string ZipErrorText(zip_error_t* error) { return zip_error_strerror(error); }

// An archive on the source, which it owns from then on; null (error set) when
// the source is null or the open fails, which drops the reference handed in.
zip_t* OpenOnSource(zip_source_t* source, int flags, zip_error_t* error);
// A new archive written into a buffer of memory. The caller holds one more
// reference to the buffer (to read the result back, and to free).
zip_t* CreateInMemory(zip_source_t*& buffer, zip_error_t* error);
// An archive held in memory, opened for reading; null when it is none.
zip_t* OpenInMemory(const std::string& bytes);

struct ZipCloser
{
    void operator()(zip_t* archive) const
    {
        if (archive != nullptr)
            zip_discard(archive);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct FileCloser
{
    void operator()(zip_file_t* file) const
    {
        if (file != nullptr)
            zip_fclose(file);
    }
};

// Where tests step into a read: beforeOpen runs with the archive's path just
// before the read opens it, copyWait on a thread that starts to wait for a
// private copy still being made (Limits::copyKept). Process-wide; empty ones
// are none, as at the start. Returns the ones before.
struct ReadHooks
{
    std::function<void(const std::string& path)> beforeOpen;
    std::function<void()> copyWait;
};
ReadHooks SetReadHooks(ReadHooks hooks);

// Turns an entry name into a safe relative path. Backslashes count as
// separators (some tools write them); empty and "." parts are dropped.
bool CheckEntryName(const std::string& raw, std::string& relative, bool& folder, std::string& why);

// Reads a whole regular file (see KV_File::OpenForReading; links followed) in as few system calls as its size
// allows; false with errno set (EINVAL for anything but a regular file).
bool ReadFileWhole(const std::string& path, std::string& content);
// A source reading the regular file open on descriptor, as info describes it, through a buffer of its own; it owns
// the descriptor from then on (closed also when no source is made, null with error set then).
zip_source_t* OpenedFileSource(int descriptor, const struct stat& info, zip_error_t* error);

// Little-endian fields of zip records.
inline std::uint32_t Get16(const unsigned char* at) { return at[0] | (at[1] << 8u); }
inline std::uint32_t Get32(const unsigned char* at) { return Get16(at) | (Get16(at + 2) << 16u); }
inline std::uint64_t Get64(const unsigned char* at) { return Get32(at) | (std::uint64_t(Get32(at + 4)) << 32u); }

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kLocator64Signature = 0x07064b50;
constexpr std::uint64_t kNo32 = 0xffffffffu;          // a field whose value lies in the Zip64 extra field
constexpr std::uint16_t kDataDescriptorFlag = 0x0008; // the local header's checksum and sizes may be 0

// How the central directory of an archive file reads.
enum class LayoutReading
{
    Read,       // one reading, in entries
    Unreadable, // no end record leads to a directory this reads whole, or
                // one that libzip may take does not: libzip's reading counts
    Ambiguous   // end records lead to directories that disagree
};
// Reads the central directory the end records in the file's tail lead to
// (every one of them, as libzip looks at them all), taking an end record only
// where libzip 1.7.3 would.
LayoutReading ReadLayout(int descriptor, std::vector<LayoutEntry>& entries);
// Checks the local header read at the entry's offset (header bytes of it, at
// least its fixed part, name and extra fields) against the entry: its name,
// method and sizes; dataOffset is where the entry's bytes begin. False with
// the reason. needed tells how many header bytes it takes when there are too few.
bool CheckLocalHeader(const unsigned char* header, std::size_t available, const LayoutEntry& entry,
                      std::uint64_t& dataOffset, std::size_t& needed, std::string& why);

// Shared state of the threads of one job: the first failure stops them all.
class Failure
{
public:
    void Set(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_failed.exchange(true))
            m_text = text;
    }
    bool IsSet() const { return m_failed.load(std::memory_order_relaxed); }
    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }

private:
    mutable std::mutex m_mutex;
    std::atomic<bool> m_failed{false};
    std::string m_text;
};

struct PackEntry
{
    std::string name; // relative, "/"-separated; folders end with "/"
    std::string path; // on disk
    bool folder = false;
    const std::string* data = nullptr; // the content, when not on disk
    std::string sourceArchive;         // when set: copy this archive's entry sourceEntry
    std::string sourceEntry;
    const std::string* sourceBytes = nullptr; // or this archive's, held in memory
    zip_t* sourceOpened = nullptr;            // the handle of sourceKept's archive, when that is set
    Zip_Unzip::KeptArchive* sourceKept = nullptr; // or this one's, kept open by a load
    zip_int64_t sourceIndex = -1;                 // the entry there by index, when known
    const Zip_Unzip::Deflated* deflated = nullptr; // or these bytes, deflated ahead
};

// Whether the name ends in a PNG or JPEG extension (any case).
bool IsPicture(const std::string& name);

} // namespace zip_unzip
