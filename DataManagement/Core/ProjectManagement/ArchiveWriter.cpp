/*
 * Keeps every file a save writes in a map from archive name to slot, guarded by m_filesMutex,
 * while documents collect in batches of up to kBatchDocuments. Each full batch goes to a group on
 * the shared work pool, where Pack serialises and deflates it and files the results by serial
 * under m_mutex. TakeParts waits for every batch, matches each document slot to its packed bytes
 * by serial, adds the folders the names imply, and returns the parts sorted. Ranked forwards every
 * call to its writer and passes its order only to Carry.
 */
#include "ArchiveWriter.h"

#include <algorithm>
#include <exception>
#include <new>
#include <unordered_map>
#include <utility>

#include "KV_ArchiveFiles.h"
#include "StringConversions.h"
#include "Zip_UnzipInternal.h"

namespace Korvalith_internal {

namespace {

// Documents one pool task serialises and deflates, one after another, with one deflater.
constexpr std::size_t kBatchDocuments = 16;
// Batches handed to the pool and not packed, per pool thread, before the writers pack one themselves.
constexpr std::size_t kQueuedPerWorker = 2;

std::string Utf8(const std::wstring& text) { return VARZO::StringConversions::WstringToString(text); }

// The path's names, "." and empty ones dropped and ".." taken back, so that
// however a writer spells a path below the folder it is found.
std::vector<std::string> Segments(const std::string& path)
{
    // Example: "a/./b/../c" yields "a", "c": "." is dropped, ".." pops "b", and a ".." with
    // nothing left to pop is ignored, so a path never climbs above the archive's top.
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..")
        {
            if (!segments.empty())
                segments.pop_back();
        }
        else if (!part.empty() && part != ".")
        {
            segments.push_back(part);
        }
        start = end + 1;
    }
    return segments;
}

// Collects what pugixml writes by appending it to text, so Pack can reuse one string for the whole
// batch.
struct StringWriter : pugi::xml_writer
{
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

} // namespace

ArchiveWriter::ArchiveWriter() = default;

ArchiveWriter::~ArchiveWriter()
{
    // What was not packed is dropped; m_group, the last member, waits for the rest.
    m_dropping = true;
}

// Example: "/t//v/x.png" becomes "t/v/x.png"; "/" or ".." becomes empty, which every caller treats
// as the archive's top.
std::string ArchiveWriter::NameOf(const std::wstring& path)
{
    std::string name;
    for (const std::string& segment : Segments(Utf8(path)))
        name += (name.empty() ? "" : "/") + segment;
    return name;
}

ArchiveWriter::Slot& ArchiveWriter::Put(const std::string& relative)
{
    // Resetting the slot drops its earlier part, document serial and carried order, so a document
    // still being packed for this name finds no slot in TakeParts and its bytes go unused.
    Slot& slot = m_files[relative];
    slot = Slot();
    slot.part.name = relative;
    return slot;
}

bool ArchiveWriter::Holds(const std::string& relative) const
{
    if (m_files.count(relative) != 0 || m_folders.count(relative) != 0)
        return true;
    // The map is sorted, so every key starting with "a/" directly follows lower_bound("a/"); one
    // check tells whether any file lies below "a".
    const std::string prefix = relative + "/";
    const auto after = m_files.lower_bound(prefix);
    return after != m_files.end() && after->first.compare(0, prefix.size(), prefix) == 0;
}

void ArchiveWriter::Submit(Batch batch)
{
    if (batch.empty())
        return;
    // Bounds the memory the writers can run ahead with: the batches no pool
    // thread has started are packed here rather than waited for.
    const std::size_t limit = kQueuedPerWorker * KV_WorkPool::Shared().Size();
    // With a pool of 4 the limit is 8; RunPending returns false once nothing is left unstarted, so
    // the loop never waits on running tasks and the batch is still queued.
    while (m_group.Unfinished() >= limit && m_group.RunPending())
    {
    }
    // The batch is move-only (unique_ptr), and the callable a std::function holds must be
    // copyable, so the task shares it through a shared_ptr.
    auto shared = std::make_shared<Batch>(std::move(batch));
    m_group.Run([this, shared] {
        if (!m_dropping)
            Pack(*shared);
    });
}

void ArchiveWriter::Finish()
{
    // A last batch of fewer than kBatchDocuments documents is only submitted here.
    Batch rest;
    {
        std::lock_guard<std::mutex> lock(m_filesMutex);
        rest.swap(m_pending);
    }
    Submit(std::move(rest));
    m_group.Wait();
}

void ArchiveWriter::Pack(Batch& batch)
{
    std::wstring failure;
    try
    {
        std::vector<Packed> packed;
        packed.reserve(batch.size());
        // A failure anywhere in the batch discards all of it, so none of its documents reaches
        // m_packed and TakeParts then reports the writer incomplete.
        StringWriter writer; // its text's room serves the whole batch
        Zip_Unzip::Deflater deflater; // so do its compressor and room
        for (const std::unique_ptr<PendingDocument>& pending : batch)
        {
            writer.text.clear();
            pending->document.save(writer, pending->indent, pending->flags, pugi::encoding_utf8);
            // Frees the tree as soon as its text is made, not when the whole batch ends.
            pending->document.reset();
            std::shared_ptr<const Zip_Unzip::Deflated> deflated = deflater.Deflate(writer.text);
            if (deflated == nullptr)
                throw std::bad_alloc();
            packed.push_back(Packed{pending->serial, std::move(deflated)});
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Packed& one : packed)
            m_packed.push_back(std::move(one));
        return;
    }
    catch (const std::exception& e)
    {
        failure = L"cannot compress: " + VARZO::StringConversions::StringToWstring(e.what());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the first failure's text is kept.
    if (m_failure.empty())
        m_failure = failure;
}

bool ArchiveWriter::SaveDocument(pugi::xml_document& document, const std::wstring& path, const char* indent,
                                 unsigned flags)
{
    const std::string name = NameOf(path);
    if (name.empty())
        return false;
    // The caller's document is moved from, so its tree belongs to the writer from here on.
    std::unique_ptr<PendingDocument> pending(new PendingDocument{0, std::move(document), indent, flags});
    Batch full;
    {
        std::lock_guard<std::mutex> lock(m_filesMutex);
        Slot& slot = Put(name);
        // Serials start at 1, keeping 0 in Slot::document for a slot that no document fills.
        slot.document = pending->serial = ++m_serial;
        m_pending.push_back(std::move(pending));
        // A full batch is taken out under the lock and submitted after it, so other writer threads
        // are not held up while Submit packs a batch itself.
        if (m_pending.size() >= kBatchDocuments)
            full.swap(m_pending);
    }
    Submit(std::move(full));
    return true;
}

bool ArchiveWriter::SaveBytes(const std::wstring& path, const unsigned char* bytes, std::size_t size)
{
    const std::string name = NameOf(path);
    if (name.empty())
        return false;
    std::string data(reinterpret_cast<const char*>(bytes), size);
    std::lock_guard<std::mutex> lock(m_filesMutex);
    Put(name).part.data = std::move(data);
    return true;
}

bool ArchiveWriter::CopyRegularFile(const std::wstring& source, const std::wstring& target)
{
    const std::string name = NameOf(target);
    if (name.empty())
        return false;
    std::lock_guard<std::mutex> lock(m_filesMutex);
    TakeFrom(Put(name).part, source);
    return true;
}

void ArchiveWriter::TakeFrom(Zip_Unzip::Part& part, const std::wstring& source)
{
    // A file a load left in its archive, unchanged: its entry is copied as
    // stored there, neither unpacked nor compressed nor checksummed again.
    KV_ArchiveFiles::Kept kept;
    if (KV_ArchiveFiles::Shared().Find(VARZO::StringConversions::WstringToString(source), kept))
        if (auto archive = std::dynamic_pointer_cast<Zip_Unzip::KeptArchive>(kept.source))
        {
            part.sourceKept = std::move(archive);
            part.sourceEntry = kept.entry;
            return;
        }
    part.file = source;
}

bool ArchiveWriter::CarryFile(const std::wstring& source, const std::wstring& target)
{
    return Carry(source, target, 0);
}

bool ArchiveWriter::Carry(const std::wstring& source, const std::wstring& target, std::uint64_t order)
{
    const std::string name = NameOf(target);
    if (name.empty() || !IsRegularFile(source))
        return false;
    std::lock_guard<std::mutex> lock(m_filesMutex);
    const auto held = m_files.find(name);
    // What an earlier writer would have carried first takes the place.
    const bool replace = held != m_files.end() && held->second.carried && held->second.order > order;
    // A document, a saved or copied file, a folder or a file below the name keeps it against a
    // carry, which still reports success.
    if (!replace && Holds(name))
        return true;
    Slot& slot = Put(name);
    TakeFrom(slot.part, source);
    slot.carried = true;
    slot.order = order;
    return true;
}

bool ArchiveWriter::Exists(const std::wstring& path)
{
    const std::string name = NameOf(path);
    std::lock_guard<std::mutex> lock(m_filesMutex);
    // The empty name, the archive's top, always exists.
    return name.empty() || Holds(name);
}

bool ArchiveWriter::CreateFolder(const std::wstring& path)
{
    const std::string name = NameOf(path);
    if (name.empty())
        return true;
    std::lock_guard<std::mutex> lock(m_filesMutex);
    m_folders.insert(name);
    return true;
}

// Every call but CarryFile forwards unchanged; CarryFile adds the order.
ArchiveWriter::Ranked::Ranked(ArchiveWriter& writer, std::uint64_t order) : m_writer(writer), m_order(order) {}

bool ArchiveWriter::Ranked::SaveDocument(pugi::xml_document& document, const std::wstring& path, const char* indent,
                                         unsigned flags)
{
    return m_writer.SaveDocument(document, path, indent, flags);
}

bool ArchiveWriter::Ranked::SaveBytes(const std::wstring& path, const unsigned char* bytes, std::size_t size)
{
    return m_writer.SaveBytes(path, bytes, size);
}

bool ArchiveWriter::Ranked::CopyRegularFile(const std::wstring& source, const std::wstring& target)
{
    return m_writer.CopyRegularFile(source, target);
}

bool ArchiveWriter::Ranked::CarryFile(const std::wstring& source, const std::wstring& target)
{
    return m_writer.Carry(source, target, m_order);
}

bool ArchiveWriter::Ranked::Exists(const std::wstring& path) { return m_writer.Exists(path); }

bool ArchiveWriter::Ranked::CreateFolder(const std::wstring& path) { return m_writer.CreateFolder(path); }

bool ArchiveWriter::TakeParts(std::vector<Zip_Unzip::Part>& parts, std::wstring& error)
{
    parts.clear();
    // Every batch must be packed before slots are matched to serials.
    Finish();
    std::unordered_map<std::uint64_t, std::shared_ptr<const Zip_Unzip::Deflated>> packed;
    for (Packed& one : m_packed)
        packed.emplace(one.serial, std::move(one.deflated));
    m_packed.clear();
    const std::wstring failure = m_failure;
    m_failure.clear();

    std::set<std::string> folders = m_folders;
    // Each file's ancestors become folders: "t/v/x.png" adds "t" and "t/v".
    for (const auto& file : m_files)
        for (std::size_t slash = file.first.find('/'); slash != std::string::npos;
             slash = file.first.find('/', slash + 1))
            folders.insert(file.first.substr(0, slash));

    // Sorted by segments, a folder before the names below it: as names whose
    // separator sorts before every other character.
    const auto key = [](std::string name) {
        // Plainly '-' (0x2D) sorts before '/', so "a-c" would fall between "a" and "a/b"; with
        // '\x01' the order is "a", "a/b", "a-c".
        std::replace(name.begin(), name.end(), '/', '\x01');
        return name;
    };
    std::vector<std::pair<std::string, Zip_Unzip::Part>> listed;
    listed.reserve(folders.size() + m_files.size());
    for (const std::string& folder : folders)
    {
        if (m_files.count(folder) != 0)
            continue; // a file replaced the folder, as it would on disk
        Zip_Unzip::Part part;
        part.name = folder + "/";
        listed.emplace_back(key(folder), std::move(part));
    }
    bool complete = failure.empty();
    for (auto& file : m_files)
    {
        Slot& slot = file.second;
        if (slot.document != 0)
        {
            const auto deflated = packed.find(slot.document);
            // A document slot whose serial was never packed means its batch failed, so the writer
            // is incomplete.
            complete = complete && deflated != packed.end();
            if (deflated != packed.end())
                slot.part.sourceDeflated = deflated->second;
        }
        listed.emplace_back(key(file.first), std::move(slot.part));
    }
    // The writer is emptied whether or not the parts are complete.
    m_files.clear();
    m_folders.clear();
    if (!complete)
    {
        error = failure.empty() ? std::wstring(L"cannot compress") : failure;
        return false;
    }

    // Sorting pointers avoids moving whole parts while sorting.
    std::vector<std::pair<std::string, Zip_Unzip::Part>*> order;
    order.reserve(listed.size());
    for (auto& entry : listed)
        order.push_back(&entry);
    std::sort(order.begin(), order.end(), [](const auto* one, const auto* other) { return one->first < other->first; });
    parts.reserve(listed.size());
    for (auto* entry : order)
        if (entry->first[0] != '.')
            parts.push_back(std::move(entry->second));
    return true;
}

bool ArchiveWriter::Write(const std::wstring& zipFile, std::wstring& error)
{
    std::vector<Zip_Unzip::Part> parts;
    // TakeParts empties the writer before the zip is written, so a failed Write leaves nothing to
    // retry with.
    return TakeParts(parts, error) && Zip_Unzip::Write(zipFile, parts, error);
}

} // namespace Korvalith_internal
