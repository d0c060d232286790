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
#include "ControllerXMLTreeSink.h"
#include "Zip_Unzip.h"

namespace Korvalith_internal {

// The files a save writes, kept in memory and packed from there: the BCF
// writers handed this sink put everything here, named by its path inside the
// archive ('/'-separated; empty names and "." dropped, ".." taken back, so a
// leading '/' is the archive's top), and the archive is written from it
// without a working folder. Documents are serialised and compressed by the
// work pool while the writers go on; a picture that is a file already is
// packed from that file as it is. Several threads may write into one writer
// at once (see Ranked).
class ArchiveWriter : public ControllerXMLTreeSink
{
public:
    ArchiveWriter();
    ~ArchiveWriter() override;
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // The writer as one of several threads writing into it sees it. The order
    // ranks what that thread carries (CarryFile): of two threads carrying a
    // file to one name, the lower order wins, as it would writing one after
    // the other. The writer itself carries with order 0.
    class Ranked : public ControllerXMLTreeSink
    {
    public:
        Ranked(ArchiveWriter& writer, std::uint64_t order);
        bool SaveDocument(pugi::xml_document& document, const std::wstring& path, const char* indent,
                          unsigned flags) override;
        bool SaveBytes(const std::wstring& path, const unsigned char* bytes, std::size_t size) override;
        bool CopyRegularFile(const std::wstring& source, const std::wstring& target) override;
        bool CarryFile(const std::wstring& source, const std::wstring& target) override;
        bool Exists(const std::wstring& path) override;
        bool CreateFolder(const std::wstring& path) override;

    private:
        ArchiveWriter& m_writer;
        const std::uint64_t m_order;
    };

    bool SaveDocument(pugi::xml_document& document, const std::wstring& path, const char* indent,
                      unsigned flags) override;
    bool SaveBytes(const std::wstring& path, const unsigned char* bytes, std::size_t size) override;
    // Packs the file from where it is when the archive is written.
    bool CopyRegularFile(const std::wstring& source, const std::wstring& target) override;
    bool CarryFile(const std::wstring& source, const std::wstring& target) override;
    bool Exists(const std::wstring& path) override;
    bool CreateFolder(const std::wstring& path) override;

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
        std::uint64_t serial; // finds the document's entry when its batch is packed
        pugi::xml_document document;
        const char* indent;
        unsigned flags;
    };
    using Batch = std::vector<std::unique_ptr<PendingDocument>>;
    // A packed document: its serial and its bytes, deflated.
    struct Packed
    {
        std::uint64_t serial;
        std::shared_ptr<const Zip_Unzip::Deflated> deflated;
    };
    struct Slot
    {
        Zip_Unzip::Part part;
        std::uint64_t document = 0; // the document that fills it, when not 0
        bool carried = false;       // filled by CarryFile, with the order below
        std::uint64_t order = 0;
    };

    // The path's name inside the archive; empty for the archive's top.
    static std::string NameOf(const std::wstring& path);
    bool Carry(const std::wstring& source, const std::wstring& target, std::uint64_t order);
    // The part is packed from the file at source (or from the entry it still is).
    static void TakeFrom(Zip_Unzip::Part& part, const std::wstring& source);

    // A later file of a name replaces an earlier one, as on disk (the caller holds m_filesMutex).
    Slot& Put(const std::string& relative);
    bool Holds(const std::string& relative) const;
    // Hands the documents to the pool (packing some here while it is far behind).
    void Submit(Batch batch);
    // Waits until everything handed to the pool is packed.
    void Finish();
    void Pack(Batch& batch);

    // Shared with the threads writing.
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
