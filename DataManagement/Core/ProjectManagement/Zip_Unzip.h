#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KV_ArchiveFiles.h"

struct libdeflate_compressor;

// Packs and unpacks BCF archives (zip containers) in process. Unpacking
// refuses archives that would write outside the target folder, carry
// symbolic links or unpack to more than the limits allow; packing replaces
// an existing archive only once the new one is complete.
class Zip_Unzip
{
public:
    Zip_Unzip() = default;
    ~Zip_Unzip() = default;

    // What an archive may unpack to at most.
    struct Limits
    {
        std::uint64_t maxEntries = 100000;
        std::uint64_t maxTotalSize = std::uint64_t(8) << 30; // 8 GiB
        std::uint64_t maxMemorySize = std::uint64_t(1) << 30; // what Read keeps in memory
        std::uint64_t minKeptSize = 0;                        // files placed Keep that unpack to less all go to disk
        // Files placed Keep are read from a private copy of the archive in the folder,
        // made while the read goes on; Unpacking::Finish waits for it.
        bool copyKept = false;
    };

    // Called while the archive is written with the fraction done (0 to 1);
    // answering false cancels the packing.
    using Progress = std::function<bool(double)>;

    // Packs everything in the folder (entry names relative to it, "/"
    // separators, sub-folders recursively; names at the top that begin with a
    // dot are left out, as is anything that is neither a file nor a folder)
    // into the zip file. PNG and JPEG pictures are not compressed (their bytes
    // lie in deflate's stored blocks), the rest is deflated. The archive is
    // written beside the target under a temporary name and renamed over it
    // when complete; on failure the target is untouched. A link as the target
    // stays and the file it leads to is replaced; a folder is refused (see
    // KV_SaveTarget).
    static bool Zip(const std::wstring& zipFile, const std::wstring& folder);
    static bool Zip(const std::wstring& zipFile, const std::wstring& folder, std::wstring& error,
                    const Progress& progress = Progress());

    // Extracts the archive into the folder (created when missing). A refused
    // or broken archive gives false with the reason in error; what it had
    // already written is removed again when the folder was empty before.
    static bool Unzip(const std::wstring& zipFile, const std::wstring& folder);
    static bool Unzip(const std::wstring& zipFile, const std::wstring& folder, std::wstring& error);
    static bool Unzip(const std::wstring& zipFile, const std::wstring& folder, std::wstring& error,
                      const Limits& limits);

    // One file of an archive, held in memory.
    struct MemoryEntry
    {
        std::string name; // relative and "/"-separated, as Unzip would write it
        std::string data;
        // A file placed MemoryDeflated(Unchecked) that the archive stores
        // deflated: data holds the deflated bytes, Inflate gives the file and
        // checks its checksum and size (Read checked them already for
        // MemoryDeflated, not for MemoryDeflatedUnchecked).
        bool deflated = false;
        std::uint32_t crc = 0;
        std::uint64_t size = 0; // of the inflated file
    };
    // Inflates the deflated bytes of the entry of that name into target,
    // which has room for its size; false with the reason (as Read gives it)
    // when the size or checksum does not match.
    static bool Inflate(const std::string& name, const std::string& deflated, std::uint32_t crc, std::uint64_t size,
                        unsigned char* target, std::wstring& error);
    // Which files Read keeps in memory, by name; the others go to disk.
    using KeepInMemory = std::function<bool(const std::string& name)>;

    // Reads the archive with every check of Unzip (names, links, encryption,
    // methods, entry count, sizes, checksums): the files keep accepts come back
    // in memory, in archive order, and the rest are unpacked into the folder as
    // Unzip does. A refused archive gives false with the reason, no entries,
    // and leaves the folder as Unzip leaves it.
    static bool Read(const std::wstring& zipFile, const std::wstring& folder, const KeepInMemory& keep,
                     std::vector<MemoryEntry>& entries, std::wstring& error);
    static bool Read(const std::wstring& zipFile, const std::wstring& folder, const KeepInMemory& keep,
                     std::vector<MemoryEntry>& entries, std::wstring& error, const Limits& limits);

    // Where Read puts a file: on disk, in memory, both, or nowhere. Keep
    // leaves it in the archive, which the Read with an Unpacking keeps open
    // to give it later (see KeptArchive); the other Reads put it on disk.
    // MemoryDeflated is Memory with the file left as the archive stores it
    // (see MemoryEntry::deflated): the caller inflates it when it needs it.
    // MemoryDeflatedUnchecked is MemoryDeflated without the read inflating it
    // once to check it: its size and checksum are checked only by Inflate,
    // which the caller must run on every such file before it trusts the archive.
    enum class Placement
    {
        Disk,
        Memory,
        MemoryAndDisk,
        Skip,
        Keep,
        MemoryDeflated,
        MemoryDeflatedUnchecked
    };
    using Place = std::function<Placement(const std::string& name)>;
    // Read with a placement per file; every entry is checked whatever its placement.
    static bool Read(const std::wstring& zipFile, const std::wstring& folder, const Place& place,
                     std::vector<MemoryEntry>& entries, std::wstring& error);
    static bool Read(const std::wstring& zipFile, const std::wstring& folder, const Place& place,
                     std::vector<MemoryEntry>& entries, std::wstring& error, const Limits& limits);

    // The files that Read puts on disk, unpacked on other threads while the
    // caller goes on: the files at the archive's top first, then the others
    // in the order of their names. Ending it before Finish stops the unpacking.
    class KeptArchive;
    // A file Read left in the archive: its name and unpacked size.
    struct KeptEntry
    {
        std::string name;
        std::uint64_t size = 0;
    };

    class Unpacking
    {
    public:
        ~Unpacking();
        Unpacking(const Unpacking&) = delete;
        Unpacking& operator=(const Unpacking&) = delete;

        // Waits until every file at the archive's top is written; false when the unpacking failed.
        bool WaitForTop();
        // Waits until every file below the folders at the top up to that one
        // (by name) is written; false when the unpacking failed.
        bool WaitForFolder(const std::string& folder);
        // Waits for the end and for the private copy (Limits::copyKept); false with the reason when a
        // file was damaged or could not be written, or the archive changed before its copy ended.
        bool Finish(std::wstring& error);
        // The archive, kept open for the files it was left to hold (placement
        // Keep), which are listed into entries; null when there are none.
        std::shared_ptr<Korvalith_internal::KV_ArchiveFiles::Source> Kept(std::vector<KeptEntry>& entries) const;

        struct State;

    private:
        friend class Zip_Unzip;
        explicit Unpacking(std::unique_ptr<State> state);
        std::unique_ptr<State> m_state;
    };
    // Read, except that the files for the disk are still being unpacked when
    // it returns (every entry is checked and the parts in memory are read by
    // then, and every folder is created).
    static bool Read(const std::wstring& zipFile, const std::wstring& folder, const Place& place,
                     std::vector<MemoryEntry>& entries, std::wstring& error, std::unique_ptr<Unpacking>& unpacking);
    static bool Read(const std::wstring& zipFile, const std::wstring& folder, const Place& place,
                     std::vector<MemoryEntry>& entries, std::wstring& error, std::unique_ptr<Unpacking>& unpacking,
                     const Limits& limits);

    // Whether the name ends in a PNG or JPEG extension (any case): a picture,
    // which packing leaves uncompressed.
    static bool IsPicture(const std::string& name);

    // Bytes deflated ahead (raw deflate) with the checksum and size of what
    // they hold: packed later as they are, neither compressed nor checksummed again.
    struct Deflated
    {
        std::string bytes;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
    };
    // Deflates texts whole on the calling thread, keeping its compressor and
    // room from one text to the next (making a compressor costs more than
    // deflating a small part). One per thread at a time.
    class Deflater
    {
    public:
        Deflater();
        ~Deflater();
        Deflater(const Deflater&) = delete;
        Deflater& operator=(const Deflater&) = delete;
        // Null when memory runs out.
        std::shared_ptr<const Deflated> Deflate(const std::string& text);

    private:
        libdeflate_compressor* m_compressor;
        std::string m_room;
    };
    // One text with a deflater of its own; null when memory runs out.
    static std::shared_ptr<const Deflated> DeflateWhole(const std::string& text);

    // One entry of an archive to write: bytes in memory, a file on disk, or an
    // entry of another archive (a file, or one held in memory) copied as it is
    // stored there (not recompressed). An entry of a loaded archive is checked
    // as it is copied, and deflated when it is compressed another way.
    struct Part
    {
        std::string name;           // relative, "/"-separated; a folder's ends with "/"
        std::string data;           // the content when none of the sources below is set
        std::wstring file;          // a file to pack
        std::wstring sourceArchive; // an archive whose entry sourceEntry is copied
        std::shared_ptr<const std::string> sourceBytes; // or an archive in memory (see Deflate)
        std::shared_ptr<KeptArchive> sourceKept;       // or the archive a load kept open
        std::string sourceEntry;
        std::shared_ptr<const Deflated> sourceDeflated; // or bytes deflated ahead (see DeflateWhole)
    };

    // Deflates the entries into a new archive held in memory, whose entries
    // parts then copy as they are (sourceBytes): texts are compressed where
    // they are made, on any thread, and packed later without further work.
    static bool Deflate(const std::vector<MemoryEntry>& entries, std::string& archive, std::wstring& error);
    // Writes the parts in order as the archive, the way Zip does (pictures
    // not compressed, the rest deflated, by several threads at once; written
    // under a temporary name and renamed over the target when complete).
    static bool Write(const std::wstring& zipFile, const std::vector<Part>& parts, std::wstring& error,
                      const Progress& progress = Progress());
};
