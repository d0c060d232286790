/*
 * This class serves the XML parts of an archive's topics, held in memory stored or deflated, to a
 * reader that moves through the topics by Open, while worker threads parse parts ahead into
 * documents and packed component stores. Workers take positions from m_next only within a window
 * past m_released. Each topic's atomic state decides by compare-exchange whether a worker or the
 * reader prepares it. Open drops the previous and any skipped topics and waits for a topic being
 * prepared; OpenTopic::Load then takes a prepared document by name or parses it on the spot,
 * falling back to rest. Deflated parts never read are still inflated when dropped or in
 * CheckUnread, and the first inflate failure is kept for Damaged.
 */
#include "ControllerXMLTreeTopicParts.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

#include "ControllerXMLTree.h"
#include "ControllerXMLTreeHelpers.h"
#include "KV_ErrorMessages.h"
#include "Zip_Unzip.h"

namespace Korvalith_internal {

ControllerXMLTreeTopicParts::ControllerXMLTreeTopicParts(std::vector<Topic> topics, unsigned workers,
                                                         std::size_t window)
    : m_topics(std::move(topics)), m_states(new std::atomic<int>[m_topics.size()]),
      m_window(std::max<std::size_t>(1, window)), m_wakeBatch(std::max<std::size_t>(1, m_window / 8))
{
    // The caps are read once, so every part of this archive is judged by the same limits whatever
    // SetReadLimits does later.
    const ControllerXMLTree::ReadLimits limits = ControllerXMLTree::GetReadLimits();
    m_maxBytes = limits.maxPartBytes;
    m_maxElements = limits.maxPartElements;
    m_byFolder.reserve(m_topics.size());
    for (std::size_t position = 0; position < m_topics.size(); ++position)
    {
        // Each state starts Waiting; a worker or the reader moves it to Preparing by
        // compare-exchange, so only one of them prepares a topic.
        m_states[position] = Waiting;
        m_byFolder.emplace_back(m_topics[position].folder, position);
        // Looked up by name, once per viewpoint entry of the markup.
        std::sort(m_topics[position].parts.begin(), m_topics[position].parts.end(),
                  [](const Part& a, const Part& b) { return a.name < b.name; });
    }
    // Entries sort by folder, then position, so Find can binary-search and finds the lowest
    // position of a repeated folder.
    std::sort(m_byFolder.begin(), m_byFolder.end());
    // There are no more workers than topics, and each runs Work until stopped or out of topics.
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, m_topics.size()));
    for (unsigned i = 0; i < workers; ++i)
        m_group.Run([this] { Work(); });
}

ControllerXMLTreeTopicParts::~ControllerXMLTreeTopicParts()
{
    Close();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_room.notify_all();
    // m_group, the last member, waits for the workers running.
}

std::size_t ControllerXMLTreeTopicParts::Find(const std::string& folder) const
{
    // Pairing with position 0 puts lower_bound on the first entry of that folder; an absent folder
    // gives the largest size_t.
    const auto found = std::lower_bound(m_byFolder.begin(), m_byFolder.end(), std::make_pair(folder, std::size_t(0)));
    return found != m_byFolder.end() && found->first == folder ? found->second : static_cast<std::size_t>(-1);
}

void ControllerXMLTreeTopicParts::Work()
{
    for (;;)
    {
        std::size_t position = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Only a window ahead of the reader: prepared topics hold memory.
            // A full window is waited out here, not by ending the task: one
            // started again lands on any pool thread, and the parts it parses
            // spread over more allocator arenas, which raises the peak.
            // The reader never waits for a worker that waits.
            ++m_waiting;
            // Example: with window 4 and 10 topics released, workers take up to position 13;
            // m_next counts topics handed out, not finished.
            m_room.wait(lock, [this] { return m_stop || m_next >= m_topics.size() || m_next < m_released + m_window; });
            --m_waiting;
            if (m_stop || m_next >= m_topics.size())
                return;
            // The position is claimed under the lock, so no two workers take the same one.
            position = m_next++;
        }
        int expected = Waiting;
        if (!m_states[position].compare_exchange_strong(expected, Preparing))
            continue; // the reader took it itself
        try
        {
            Prepare(m_topics[position]);
        }
        catch (...)
        {
            // The reader parses the parts again and reports what goes wrong.
            for (Part& part : m_topics[position].parts)
            {
                part.document.reset();
                part.components = bcf_xml::PreparedComponents();
            }
        }
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The state is set under m_mutex, which Settle's wait also holds, so the change cannot
            // slip between the reader's check and its wait; the reader is notified only if it
            // waits.
            m_states[position] = Prepared;
            wake = m_readerWaiting;
        }
        if (wake)
            m_prepared.notify_all();
    }
}

bool ControllerXMLTreeTopicParts::Inflate(const std::string& folder, Part& part, char* target)
{
    // A damaged part refuses the archive whatever the caps say: the archive
    // checks it nowhere else.
    std::wstring why;
    // The part is marked before inflating, so Check never inflates it a second time, whether this
    // attempt succeeds or not.
    part.inflated = true;
    if (Zip_Unzip::Inflate(folder + "/" + part.name, part.bytes, part.crc, part.size,
                           reinterpret_cast<unsigned char*>(target), why))
        return true;
    RecordDamage(why);
    return false;
}

void ControllerXMLTreeTopicParts::RecordDamage(const std::wstring& why)
{
    std::lock_guard<std::mutex> lock(m_damageMutex);
    // Only the first damage is kept; later ones from other threads are dropped.
    if (m_damage.empty())
        m_damage = why;
}

void ControllerXMLTreeTopicParts::Check(const std::string& folder, Part& part)
{
    // Stored parts are skipped, and so are parts already inflated by Parse or an earlier Check.
    if (!part.deflated || part.inflated)
        return;
    try
    {
        // The text is inflated only to be checked and is freed at once; a size of zero still
        // allocates one byte.
        const std::unique_ptr<char[]> text(new char[std::max<std::size_t>(static_cast<std::size_t>(part.size), 1)]);
        Inflate(folder, part, text.get());
    }
    catch (const std::exception& e)
    {
        // Unchecked, the archive cannot be trusted.
        RecordDamage(L"entry \"" + bcf_xml::ToWide((folder + "/" + part.name).c_str()) + L"\" cannot be checked: "
                     + bcf_xml::ToWide(e.what()));
    }
}

void ControllerXMLTreeTopicParts::CheckUnread()
{
    // Workers are stopped and waited for before the loop, so none is still preparing a topic whose
    // parts are being checked.
    Close();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_room.notify_all();
    m_group.Wait();
    // The loop starts at m_released, because topics below it were checked when they were dropped.
    for (std::size_t position = m_released; position < m_topics.size(); ++position)
        for (Part& part : m_topics[position].parts)
            Check(m_topics[position].folder, part);
}

bool ControllerXMLTreeTopicParts::Parse(const std::string& folder, Part& part, pugi::xml_document& document,
                                        pugi::xml_parse_result& result, std::wstring& refusal)
{
    if (!part.deflated)
    {
        // A stored part's bytes stay with the part; load_buffer parses a copy, so the same bytes
        // can be parsed again.
        refusal = bcf_xml::ReadCapRefusal(part.bytes.data(), part.bytes.size(), m_maxBytes, m_maxElements);
        if (!refusal.empty())
            return false;
        result = document.load_buffer(part.bytes.data(), part.bytes.size(), pugi::parse_default, pugi::encoding_auto);
        return true;
    }
    // Inflated straight into the buffer the document parses in place and
    // frees: no copy, and memory freed by the topic before is reused.
    const std::size_t size = static_cast<std::size_t>(part.size);
    // The unique_ptr frees with pugi's deallocator on each early return, until ownership passes to
    // the document.
    std::unique_ptr<char, pugi::deallocation_function> text(
        static_cast<char*>(pugi::get_memory_allocation_function()(std::max<std::size_t>(size, 1))),
        pugi::get_memory_deallocation_function());
    if (!text)
        throw std::bad_alloc();
    // Damage returns false with refusal left empty, which callers tell apart from a cap refusal.
    if (!Inflate(folder, part, text.get()))
        return false;
    // The caps apply to the inflated text, of the size the entry declares.
    refusal = bcf_xml::ReadCapRefusal(text.get(), size, m_maxBytes, m_maxElements);
    if (!refusal.empty())
        return false;
    result = document.load_buffer_inplace_own(text.release(), size, pugi::parse_default, pugi::encoding_auto);
    return true;
}

bool ControllerXMLTreeTopicParts::Damaged(std::wstring& why) const
{
    std::lock_guard<std::mutex> lock(m_damageMutex);
    why = m_damage;
    return !why.empty();
}

void ControllerXMLTreeTopicParts::Prepare(Topic& topic)
{
    for (Part& part : topic.parts)
    {
        // A part that fails to parse keeps no document, so TakePart parses it again on the
        // reader's thread; any refusal stays in part.refusal.
        part.document.reset(new pugi::xml_document);
        if (!Parse(topic.folder, part, *part.document, part.result, part.refusal))
        {
            part.document.reset();
            continue;
        }
        // A viewpoint's components are most of the work of reading a topic:
        // they are read here too, into a store the viewpoint takes over.
        if (part.result.status != pugi::status_ok && part.result.status != pugi::status_end_element_mismatch)
            continue;
        const pugi::xml_node components =
            bcf_xml::ComponentsSince2_1(part.document->child("VisualizationInfo"));
        if (!components)
            continue;
        try
        {
            part.components.store.reset(new KV_ComponentStore(nullptr));
            bcf_xml::FillComponentsSince2_1(components, *part.components.store, part.components.refusedIds);
            // Packing costs about as much as filling: done here, not on the loading thread.
            part.components.packed = part.components.store->Pack();
            // When packing yields bytes, the store is dropped, leaving only the packed form to
            // hand over.
            if (!part.components.packed.empty())
                part.components.store.reset();
        }
        catch (const std::exception&)
        {
            // Read again on the loading thread, which reports what went wrong.
            part.components = bcf_xml::PreparedComponents();
        }
    }
}

void ControllerXMLTreeTopicParts::Settle(std::size_t position, bool prepare)
{
    int expected = Waiting;
    // The reader claims a topic no worker has started. With prepare false (a skipped topic), the
    // topic is only marked Prepared, since Drop discards it unread.
    if (m_states[position].compare_exchange_strong(expected, Preparing))
    {
        if (prepare)
        {
            try
            {
                Prepare(m_topics[position]);
            }
            catch (...)
            {
                // Kept: an Open that comes back to the topic hears of it too, rather than waiting for good.
                const KV_Exception failure = Failure(m_topics[position].folder, std::current_exception());
                std::lock_guard<std::mutex> lock(m_mutex);
                m_failures.emplace_back(position, failure);
                m_states[position] = Failed;
                throw failure;
            }
        }
        m_states[position] = Prepared;
        return;
    }
    // Otherwise a worker is preparing the topic or it is already settled, and the reader waits
    // only while the state is Preparing.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_readerWaiting = true;
    m_prepared.wait(lock, [&] { return m_states[position].load() != Preparing; });
    m_readerWaiting = false;
    // A failure recorded by an earlier Settle is thrown again, so each Open of that topic fails
    // the same way.
    if (m_states[position].load() != Failed)
        return;
    for (const auto& failure : m_failures)
        if (failure.first == position)
            throw failure.second;
}

KV_Exception ControllerXMLTreeTopicParts::Failure(const std::string& folder, std::exception_ptr cause)
{
    // Any cause becomes a KV_Exception naming the folder: a KV_Exception keeps its own code,
    // bad_alloc becomes OutOfMemory, and anything else becomes General.
    const std::wstring topic = L"The topic folder \"" + bcf_xml::ToWide(folder.c_str()) + L"\" cannot be read: ";
    try
    {
        std::rethrow_exception(cause);
    }
    catch (const KV_Exception& e)
    {
        return KV_Exception(e.GetErrorCode(), topic + e.GetErrorMsg(), 0);
    }
    catch (const std::bad_alloc& e)
    {
        return KV_Exception(KV_ErrorCode::OutOfMemory, topic + bcf_xml::ToWide(e.what()), 0);
    }
    catch (const std::exception& e)
    {
        return KV_Exception(KV_ErrorCode::General, topic + bcf_xml::ToWide(e.what()), 0);
    }
    catch (...)
    {
        return KV_Exception(KV_ErrorCode::General, topic + L"unknown error", 0);
    }
}

void ControllerXMLTreeTopicParts::Drop(std::size_t position)
{
    // Parts of a topic dropped unread are checked all the same.
    for (Part& part : m_topics[position].parts)
        Check(m_topics[position].folder, part);
    // Swapping with an empty vector frees the parts' memory, not just their contents.
    std::vector<Part>().swap(m_topics[position].parts);
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // max keeps m_released from moving back when an earlier topic is dropped again.
        m_released = std::max(m_released, position + 1);
        // Workers are woken only once the window has room for a whole batch. With window 16, batch
        // 2 and m_next 28, m_released 14 gives 30 <= 30 and wakes them, while 13 gives 30 <= 29
        // and does not.
        wake = m_waiting > 0 && m_next < m_topics.size() && m_next + m_wakeBatch <= m_released + m_window;
    }
    if (wake)
        m_room.notify_all();
}

ControllerXMLTreePartSource& ControllerXMLTreeTopicParts::Open(std::size_t position, ControllerXMLTreePartSource* rest)
{
    // The previous topic is dropped first, whatever position comes next.
    Close();
    m_openTopic.rest = rest;
    // Past the last topic nothing is settled; with m_open cleared, every Load goes to rest.
    if (position >= m_topics.size())
        return m_openTopic;
    // Skipped topics are settled without parsing and dropped, which moves the window on for the
    // workers.
    for (std::size_t skipped = m_released; skipped < position; ++skipped)
    {
        Settle(skipped, false);
        Drop(skipped);
    }
    // Positions below m_released were dropped already, so reopening one finds no parts, or its
    // recorded failure, and its loads go to rest.
    Settle(position, true);
    m_open = position;
    return m_openTopic;
}

void ControllerXMLTreeTopicParts::Close()
{
    if (m_open == static_cast<std::size_t>(-1))
        return;
    const std::size_t position = m_open;
    m_open = static_cast<std::size_t>(-1);
    Drop(position);
}

bcf_xml::PartLoad ControllerXMLTreeTopicParts::OpenTopic::Load(const std::wstring& name, pugi::xml_document& document,
                                                               pugi::xml_parse_result& result,
                                                               LoadIssuesHelper::Report& report,
                                                               bcf_xml::PreparedComponents* prepared)
{
    std::wstring refusal;
    if (m_owner.TakePart(bcf_xml::ToUtf8(name), document, result, refusal, prepared))
        return refusal.empty() ? bcf_xml::PartLoad::Loaded : bcf_xml::RefusePart(name, refusal, result, report);
    // Names not among the topic's parts go to rest, if one is given.
    if (rest != nullptr)
        return rest->Load(name, document, result, report, prepared);
    result.status = pugi::status_file_not_found;
    return bcf_xml::PartLoad::Missing;
}

bool ControllerXMLTreeTopicParts::TakePart(const std::string& name, pugi::xml_document& document,
                                           pugi::xml_parse_result& result, std::wstring& refusal,
                                           bcf_xml::PreparedComponents* prepared)
{
    if (m_open == static_cast<std::size_t>(-1))
        return false;
    std::vector<Part>& parts = m_topics[m_open].parts;
    // The parts were sorted by name in the constructor, so this binary search finds an exact match
    // or nothing.
    const auto found = std::lower_bound(parts.begin(), parts.end(), name,
                                        [](const Part& part, const std::string& key) { return part.name < key; });
    if (found == parts.end() || found->name != name)
        return false;
    Part& part = *found;
    refusal = part.refusal;
    // A refusal found while preparing is returned as it is, without parsing again.
    if (!refusal.empty())
        return true;
    if (part.document)
    {
        // The prepared document is moved out once; a later Load of the same name parses the part's
        // bytes again.
        document = std::move(*part.document);
        result = part.result;
        part.document.reset();
        // The components go with the document they were read from, once.
        if (prepared != nullptr)
            *prepared = std::move(part.components);
        part.components = bcf_xml::PreparedComponents();
    }
    else if (!Parse(m_topics[m_open].folder, part, document, result, refusal) && refusal.empty())
    {
        // Damaged: the archive is refused once the topics are read.
        result.status = pugi::status_io_error;
    }
    return true;
}

} // namespace Korvalith_internal
