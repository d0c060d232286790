#pragma once

// The XML parts of an archive's topic folders, held in memory while the
// archive is loaded: workers on the work pool check them against the read
// caps and parse them ahead of the loading thread, which reads the topics one
// after the other, in its own order. Not part of the library's interface.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "ControllerXMLTreeHelpers.h"
#include "ControllerXMLTreePartSource.h"
#include "KV_Exception.h"
#include "KV_WorkPool.h"

namespace Korvalith_internal {

class ControllerXMLTreeTopicParts
{
public:
    // One file of a topic folder.
    struct Part
    {
        std::string name; // the file name inside the topic folder
        std::string bytes;
        // Held as the archive stores it (see Zip_Unzip::MemoryEntry): bytes
        // are inflated where the part is parsed, into the document's own buffer.
        bool deflated = false;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        // Held deflated and inflated once: its size and checksum were checked
        // (a damaged one is recorded for Damaged).
        bool inflated = false;
        std::unique_ptr<pugi::xml_document> document; // parsed ahead, until taken
        pugi::xml_parse_result result;
        std::wstring refusal; // why the part is refused (over a read cap); empty when it is not
        bcf_xml::PreparedComponents components; // of a 2.1 visualization part, read from document
    };
    // The parts of one topic folder, named as in the archive.
    struct Topic
    {
        std::string folder;
        std::vector<Part> parts;
    };

    // Hands that many workers to the pool for the topics, which are read in
    // this order. They keep at most window topics prepared ahead of the reader.
    ControllerXMLTreeTopicParts(std::vector<Topic> topics, unsigned workers, std::size_t window);
    // Stops the workers and waits for those running.
    ~ControllerXMLTreeTopicParts();
    ControllerXMLTreeTopicParts(const ControllerXMLTreeTopicParts&) = delete;
    ControllerXMLTreeTopicParts& operator=(const ControllerXMLTreeTopicParts&) = delete;

    // The position of the topic of that folder name; npos when none is held.
    std::size_t Find(const std::string& folder) const;

    // Waits until the topic is prepared (prepares it here when no worker has
    // started on it) and returns its parts, valid until Close or the next
    // Open: a part the topic holds is parsed from memory, any other name goes
    // to rest (Missing without one). Topics before it that were never opened
    // are dropped. A position held by none serves rest alone. Preparing a
    // topic here that fails throws KV_Exception with the cause, then and in
    // every later Open that reaches that topic.
    ControllerXMLTreePartSource& Open(std::size_t position, ControllerXMLTreePartSource* rest);
    // Drops the open topic.
    void Close();
    // Whether a part held deflated turned out damaged when it was inflated,
    // with the first reason: the archive is refused as a whole then.
    bool Damaged(std::wstring& why) const;
    // Closes the open topic, stops the workers and inflates every part held
    // deflated that no topic read inflated (as topics dropped unread are
    // when they are dropped): Damaged covers every part then. The archive
    // checks them nowhere else. Nothing can be opened afterwards.
    void CheckUnread();

private:
    enum State : int
    {
        Waiting = 0,
        Preparing = 1,
        Prepared = 2,
        Failed = 3 // preparing it on the loading thread threw
    };

    void Work();
    void Prepare(Topic& topic);
    // Parses the part of that folder into document (inflated first when it
    // is held deflated); false when it is over a read cap (refusal says
    // why) or damaged (recorded for Damaged), and nothing was parsed.
    bool Parse(const std::string& folder, Part& part, pugi::xml_document& document, pugi::xml_parse_result& result,
               std::wstring& refusal);
    // Records why the part held deflated cannot be inflated as it is; false then.
    bool Inflate(const std::string& folder, Part& part, char* target);
    // Inflates a part held deflated that was never inflated, to check it.
    void Check(const std::string& folder, Part& part);
    // Keeps the first reason a part is damaged.
    void RecordDamage(const std::wstring& why);
    // Waits for the topic to be prepared, or marks it done when nobody started it.
    // Throws KV_Exception, with the cause, when preparing it here failed, then and on every later call.
    void Settle(std::size_t position, bool prepare);
    // The failure to prepare the topic of that folder, as KV_Exception with its cause.
    static KV_Exception Failure(const std::string& folder, std::exception_ptr cause);
    void Drop(std::size_t position);
    // The open topic's parts, as Open returns them.
    class OpenTopic : public ControllerXMLTreePartSource
    {
    public:
        explicit OpenTopic(ControllerXMLTreeTopicParts& owner) : m_owner(owner) {}
        // A part taken a second time is parsed again, and hands over no components.
        bcf_xml::PartLoad Load(const std::wstring& name, pugi::xml_document& document, pugi::xml_parse_result& result,
                               LoadIssuesHelper::Report& report,
                               bcf_xml::PreparedComponents* prepared = nullptr) override;

        ControllerXMLTreePartSource* rest = nullptr;

    private:
        ControllerXMLTreeTopicParts& m_owner;
    };

    // False when the open topic holds no part of that name; else the part is
    // parsed into document, or refused with the reason.
    bool TakePart(const std::string& name, pugi::xml_document& document, pugi::xml_parse_result& result,
                  std::wstring& refusal, bcf_xml::PreparedComponents* prepared);

    std::vector<Topic> m_topics;
    std::vector<std::pair<std::string, std::size_t>> m_byFolder; // sorted by folder name
    std::unique_ptr<std::atomic<int>[]> m_states;
    const std::size_t m_window;
    // A waiting worker is woken once this many topics may be prepared: one
    // wake-up per dropped topic would cost a system call each.
    const std::size_t m_wakeBatch;
    std::uint64_t m_maxBytes = 0;
    std::uint64_t m_maxElements = 0;

    mutable std::mutex m_damageMutex;
    std::wstring m_damage;

    std::mutex m_mutex;
    std::condition_variable m_prepared;
    std::condition_variable m_room; // the window has room, or the work stops
    std::size_t m_next = 0;     // the next topic a worker takes
    std::size_t m_released = 0; // topics before this one are done with
    unsigned m_waiting = 0;     // workers waiting for room in the window
    bool m_readerWaiting = false; // the loading thread waits for a topic being prepared
    bool m_stop = false;
    std::vector<std::pair<std::size_t, KV_Exception>> m_failures; // topics that failed in Settle, by position

    std::size_t m_open = static_cast<std::size_t>(-1);
    OpenTopic m_openTopic{*this};
    KV_WorkPool::Group m_group; // last: it waits for the workers before what they use goes
};

} // namespace Korvalith_internal
