#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "KV_WorkPool.h"
#include "Zip_Unzip.h"

namespace Korvalith_internal {

// The files a save writes, kept in memory and packed from there: while a
// writer is installed on a thread, everything the BCF writers of that thread
// put below its folder (a name that is never made on disk) goes to it, and
// the archive is written from it without a working folder. Documents are
// serialised and compressed by the work pool while the writers go on; a
// picture that is a file already is packed from that file as it is. Several
// threads may write into one writer at once (see Attach).
class ArchiveWriter
{
public:
    // Installs the writer for this thread until it ends.
    explicit ArchiveWriter(const std::wstring& folder);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Installs a writer on another thread while it lives. The order ranks
    // what that thread carries (CarryFile): of two threads carrying a file to
    // one name, the lower order wins, as it would writing one after the other.
    class Attach
    {
    public:
        Attach(ArchiveWriter& writer, std::uint64_t order);
        ~Attach();
        Attach(const Attach&) = delete;
        Attach& operator=(const Attach&) = delete;

    private:
        ArchiveWriter* m_previous;
        std::uint64_t m_previousOrder;
    };

    // The writers' file operations. Each goes to this thread's writer when
    // one covers the path, else to the disk as before.
    // Takes the document (it is left empty).
    static bool SaveDocument(pugi::xml_document& document, const std::wstring& path, const char* indent,
                             unsigned flags);
    static bool SaveBytes(const std::wstring& path, const unsigned char* bytes, std::size_t size);
    // Copies a regular file over the target (a link or a missing file gives false).
    static bool CopyFile(const std::wstring& source, const std::wstring& target);
    // CopyFile of a file the caller has just found to be a regular file.
    static bool CopyRegularFile(const std::wstring& source, const std::wstring& target);
    // Copies a regular file over the target unless something is there
    // already (then true); one check and copy, whichever threads write.
    static bool CarryFile(const std::wstring& source, const std::wstring& target);
    // Whether a file or folder of that path exists (was written).
    static bool Exists(const std::wstring& path);
    static bool CreateFolder(const std::wstring& path);

    // Everything written, as the parts of an archive in the order packing the
    // folder would list them: by name, each folder before what it holds,
    // names at the top that begin with a dot left out. Empties the writer.
    // False, with the reason, when a document could not be packed.
    bool TakeParts(std::vector<Zip_Unzip::Part>& parts, std::wstring& error);

    // Packs everything written as the archive (see Zip_Unzip::Write).
    bool Write(const std::wstring& zipFile, std::wstring& error);

private:
    struct PendingDocument
    {
        std::uint64_t serial; // names the document's entry while it is packed
        pugi::xml_document document;
        const char* indent;
        unsigned flags;
    };
    using Batch = std::vector<std::unique_ptr<PendingDocument>>;
    // A packed document: entry serial of the archive in memory.
    struct Packed
    {
        std::uint64_t serial;
        std::shared_ptr<Zip_Unzip::Opened> archive;
    };
    struct Slot
    {
        Zip_Unzip::Part part;
        std::uint64_t document = 0; // the document that fills it, when not 0
        bool carried = false;       // filled by CarryFile, with the order below
        std::uint64_t order = 0;
    };

    // The writer of this thread that covers the path, or none; relative is
    // then the path's "/"-separated name below the folder.
    static ArchiveWriter* Covering(const std::wstring& path, std::string& relative);

    // A later file of a name replaces an earlier one, as on disk (the caller holds m_filesMutex).
    Slot& Put(const std::string& relative);
    bool Holds(const std::string& relative) const;
    // Hands the documents to the pool (packing some here while it is far behind).
    void Submit(Batch batch);
    // Waits until everything handed to the pool is packed.
    void Finish();
    void Pack(Batch& batch);

    std::vector<std::string> m_root;
    ArchiveWriter* m_previous;
    std::uint64_t m_previousOrder;

    // Shared with the threads attached.
    std::mutex m_filesMutex;
    std::map<std::string, Slot> m_files;
    std::set<std::string> m_folders;
    Batch m_pending;
    std::uint64_t m_serial = 0;

    // Shared with the pool's tasks.
    std::mutex m_mutex;
    std::vector<Packed> m_packed;
    std::wstring m_failure;
    std::atomic<bool> m_dropping{false};
    KV_WorkPool::Group m_group; // last: it waits for the tasks before what they use goes
};

} // namespace Korvalith_internal
