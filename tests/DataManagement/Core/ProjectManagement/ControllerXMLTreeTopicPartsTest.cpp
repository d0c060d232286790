#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <pugixml.hpp>

#include "ControllerXMLTree.h"
#include "ControllerXMLTreeHelpers.h"
#include "ControllerXMLTreeTopicParts.h"
#include "KV_ErrorMessages.h"
#include "KV_ComponentStore.h"
#include "LoadIssuesHelper.h"
#include "StringConversions.h"
#include "support/ExpectCode.h"

namespace test_ControllerXMLTreeTopicParts {

namespace {

using namespace Korvalith_internal;
using Parts = ControllerXMLTreeTopicParts;

Parts::Part MakePart(const std::string& name, const std::string& bytes)
{
    Parts::Part part;
    part.name = name;
    part.bytes = bytes;
    return part;
}

// A part held as an archive stores it deflated; damaged, its checksum does not match.
Parts::Part DeflatedPart(const std::string& name, const std::string& text, bool damaged)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    std::string bytes(libdeflate_deflate_compress_bound(compressor, text.size()), '\0');
    bytes.resize(libdeflate_deflate_compress(compressor, text.data(), text.size(), &bytes[0], bytes.size()));
    libdeflate_free_compressor(compressor);
    Parts::Part part = MakePart(name, bytes);
    part.deflated = true;
    part.size = text.size();
    part.crc = libdeflate_crc32(0, text.data(), text.size()) + (damaged ? 1 : 0);
    return part;
}

// While it lives, pugixml's allocations fail: a part held deflated cannot get
// the buffer it is inflated into, as when memory runs out.
class PugiAllocationFails
{
public:
    PugiAllocationFails()
        : m_allocate(pugi::get_memory_allocation_function()), m_deallocate(pugi::get_memory_deallocation_function())
    {
        pugi::set_memory_management_functions([](std::size_t) -> void* { return nullptr; }, m_deallocate);
    }
    ~PugiAllocationFails() { pugi::set_memory_management_functions(m_allocate, m_deallocate); }
    PugiAllocationFails(const PugiAllocationFails&) = delete;
    PugiAllocationFails& operator=(const PugiAllocationFails&) = delete;

private:
    pugi::allocation_function m_allocate;
    pugi::deallocation_function m_deallocate;
};

// A source that records the names asked of it and holds none.
struct Recorder : ControllerXMLTreePartSource
{
    bcf_xml::PartLoad Load(const std::wstring& name, pugi::xml_document&, pugi::xml_parse_result& result,
                           LoadIssuesHelper::Report&, bcf_xml::PreparedComponents*) override
    {
        asked.push_back(std::string(name.begin(), name.end()));
        result.status = pugi::status_file_not_found;
        return bcf_xml::PartLoad::Missing;
    }
    std::vector<std::string> asked;
};

// What a reader gets for a name: the root element's name, "refused" with the
// report's line, or "missing".
std::string Loaded(ControllerXMLTreePartSource& source, const std::wstring& name)
{
    pugi::xml_document document;
    pugi::xml_parse_result result;
    LoadIssuesHelper::Report report;
    switch (source.Load(name, document, result, report))
    {
    case bcf_xml::PartLoad::Missing:
        return "missing";
    case bcf_xml::PartLoad::Refused:
        return "refused:" + VARZO::StringConversions::WstringToString(report.Message());
    case bcf_xml::PartLoad::Loaded:
        break;
    }
    return result ? document.document_element().name() : "unparsed";
}

// The open topic serves the parts it holds and hands every other name to the
// source given for the rest; without one, such a name is missing.
TEST(ControllerXMLTreeTopicPartsTest, OpenTopicServesItsPartsAndHandsOtherNamesOn)
{
    const ControllerXMLTree::ReadLimits defaults = ControllerXMLTree::GetReadLimits();
    ControllerXMLTree::ReadLimits small = defaults;
    small.maxPartElements = 3;
    ControllerXMLTree::SetReadLimits(small);
    std::vector<Parts::Topic> topics;
    for (const char* folder : {"a", "b", "c", "d"})
    {
        topics.emplace_back();
        topics.back().folder = folder;
        topics.back().parts.push_back(MakePart("markup.bcf", std::string("<Markup_") + folder + "/>"));
        topics.back().parts.push_back(MakePart("big.bcfv", "<V><C/><C/><C/></V>"));
        topics.back().parts.push_back(DeflatedPart("deflated.bcfv", std::string("<Deflated_") + folder + "/>", false));
        topics.back().parts.push_back(DeflatedPart("bigDeflated.bcfv", "<V><C/><C/><C/></V>", false));
        topics.back().parts.push_back(DeflatedPart("damaged.bcfv", "<V/>", std::string(folder) == "c"));
    }
    // Fewer workers than topics, a window of one: the reader prepares what no worker reached.
    Parts parts(std::move(topics), 1, 1);
    ControllerXMLTree::SetReadLimits(defaults);

    EXPECT_EQ(static_cast<std::size_t>(-1), parts.Find("e"));
    Recorder rest;
    ControllerXMLTreePartSource& c = parts.Open(parts.Find("c"), &rest);
    const std::vector<std::pair<std::wstring, std::string>> cases = {
        {L"markup.bcf", "Markup_c"},
        {L"markup.bcf", "Markup_c"}, // a second time: parsed again
        {L"big.bcfv", "refused: 'big.bcfv' holds more than the 3 elements a part may hold: refused."},
        {L"deflated.bcfv", "Deflated_c"},
        {L"deflated.bcfv", "Deflated_c"}, // inflated again
        {L"bigDeflated.bcfv", "refused: 'bigDeflated.bcfv' holds more than the 3 elements a part may hold: refused."},
        {L"damaged.bcfv", "unparsed"},
        {L"missing.bcfv", "missing"},
        {L"sub/markup.bcf", "missing"},
    };
    for (const auto& one : cases)
        EXPECT_EQ(one.second, Loaded(c, one.first)) << std::string(one.first.begin(), one.first.end());
    EXPECT_EQ((std::vector<std::string>{"missing.bcfv", "sub/markup.bcf"}), rest.asked);
    // A damaged part refuses the archive: the first one is kept, named with its folder.
    std::wstring why;
    EXPECT_TRUE(parts.Damaged(why));
    EXPECT_EQ(L"entry \"c/damaged.bcfv\" is damaged: its checksum does not match", why);

    // Without a source for the rest nothing else is asked.
    ControllerXMLTreePartSource& d = parts.Open(parts.Find("d"), nullptr);
    EXPECT_EQ("Markup_d", Loaded(d, L"markup.bcf"));
    EXPECT_EQ("missing", Loaded(d, L"viewpoint.bcfv"));
    parts.Close();
    EXPECT_EQ("missing", Loaded(d, L"markup.bcf"));
    // A topic held by none serves the rest alone.
    rest.asked.clear();
    EXPECT_EQ("missing", Loaded(parts.Open(parts.Find("e"), &rest), L"markup.bcf"));
    EXPECT_EQ((std::vector<std::string>{"markup.bcf"}), rest.asked);
}

// The records of a store in GlobalId order, one text each, and its counters.
std::vector<std::string> Describe(const KV_ComponentStore& store)
{
    std::vector<std::string> lines;
    for (std::uint64_t position = 0; position < store.GetCount(); ++position)
    {
        const KV_ComponentRecord* record = store.RecordAt(position);
        lines.push_back(std::string(record->ifcGuid) + " " + record->color + (record->selected ? " selected" : "") +
                        (record->visible ? " visible" : " hidden"));
    }
    lines.push_back("counts " + std::to_string(store.GetSelectedCount()) + " " +
                    std::to_string(store.GetColoredCount()) + " " + std::to_string(store.GetVisibleSpecialCount()) +
                    " " + std::to_string(store.GetVisiblePlainCount()) + " " + std::to_string(store.GetHiddenCount()));
    return lines;
}

TEST(ControllerXMLTreeTopicPartsTest, ComponentsReadAheadGoWithTheirDocumentOnce)
{
    // Selection, a colour named twice, an exception also selected, a
    // duplicate, and an id that cannot be stored.
    const std::string since2_1 =
        "<VisualizationInfo><Components>"
        "<Selection><Component IfcGuid=\"0B\"/><Component IfcGuid=\"0A\"/><Component IfcGuid=\"0A\"/></Selection>"
        "<Visibility DefaultVisibility=\"false\"><Exceptions><Component IfcGuid=\"0A\"/>"
        "<Component IfcGuid=\"0C\"/></Exceptions></Visibility>"
        "<Coloring><Color Color=\"FF0000\"><Component IfcGuid=\"0D\"/></Color>"
        "<Color Color=\"00FF00\"><Component IfcGuid=\"0B\"/><Component IfcGuid=\"\xC3\xA9" "0\"/></Color>"
        "<Color Color=\"FF0000\"><Component IfcGuid=\"0E\"/></Color></Coloring>"
        "</Components></VisualizationInfo>";
    const std::string before2_1 =
        "<VisualizationInfo><Components><Component IfcGuid=\"0A\" Selected=\"true\"/></Components>"
        "</VisualizationInfo>";
    std::vector<Parts::Topic> topics(1);
    topics[0].folder = "t";
    topics[0].parts.push_back(MakePart("new.bcfv", since2_1));
    topics[0].parts.push_back(MakePart("old.bcfv", before2_1));
    // Unreadable: the reader reads no viewpoint from it.
    topics[0].parts.push_back(MakePart(
        "broken.bcfv",
        "<VisualizationInfo><Components><Selection><Component IfcGuid=\"0A\"/></Selection><=</Components>"));
    Parts parts(std::move(topics), 1, 1);
    ControllerXMLTreePartSource& open = parts.Open(0, nullptr);

    // What the loading thread builds in place from the same text.
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(since2_1.c_str()));
    KV_ComponentStore inPlace(nullptr);
    unsigned long refusedInPlace = 0;
    bcf_xml::FillComponentsSince2_1(bcf_xml::ComponentsSince2_1(document.child("VisualizationInfo")), inPlace,
                                    refusedInPlace);
    EXPECT_EQ(1u, refusedInPlace);
    EXPECT_EQ(4u, inPlace.GetCount()); // 0A, 0B, 0C and 0E: the first red group is replaced

    struct Case
    {
        const wchar_t* name;
        bool prepared;
    };
    const Case cases[] = {
        {L"new.bcfv", true},
        {L"new.bcfv", false}, // parsed again: the store went with the first document
        {L"old.bcfv", false},
        {L"broken.bcfv", false},
    };
    for (const Case& c : cases)
    {
        pugi::xml_document taken;
        pugi::xml_parse_result result;
        LoadIssuesHelper::Report report;
        bcf_xml::PreparedComponents prepared;
        ASSERT_EQ(bcf_xml::PartLoad::Loaded, open.Load(c.name, taken, result, report, &prepared));
        const std::string path(c.name, c.name + std::wcslen(c.name));
        // Read ahead: packed, or as a store when the packed form cannot hold it.
        ASSERT_EQ(c.prepared, prepared.store != nullptr || !prepared.packed.empty()) << path;
        if (!c.prepared)
            continue;
        const std::unique_ptr<KV_ComponentStore> ahead(prepared.packed.empty()
                                                           ? new KV_ComponentStore(*prepared.store, nullptr)
                                                           : new KV_ComponentStore(prepared.packed, nullptr));
        EXPECT_EQ(Describe(inPlace), Describe(*ahead)) << path;
        EXPECT_EQ(refusedInPlace, prepared.refusedIds) << path;
    }
    parts.Close();
}

// A part no topic read inflated (of a topic skipped, or never reached) is
// checked all the same: when its topic is dropped, or at the end.
TEST(ControllerXMLTreeTopicPartsTest, PartsNoReadInflatedAreCheckedAtTheEnd)
{
    for (const std::string damaged : {"a", "c", ""})
    {
        SCOPED_TRACE(damaged);
        std::vector<Parts::Topic> topics;
        for (const char* folder : {"a", "b", "c"})
        {
            topics.emplace_back();
            topics.back().folder = folder;
            topics.back().parts.push_back(DeflatedPart("viewpoint.bcfv", "<V/>", folder == damaged));
        }
        // No workers: nothing is inflated ahead of the reader.
        Parts parts(std::move(topics), 0, 1);
        EXPECT_EQ("V", Loaded(parts.Open(parts.Find("b"), nullptr), L"viewpoint.bcfv"));
        parts.CheckUnread();
        std::wstring why;
        EXPECT_EQ(!damaged.empty(), parts.Damaged(why));
        EXPECT_EQ(damaged.empty() ? std::wstring()
                                  : L"entry \"" + std::wstring(damaged.begin(), damaged.end())
                                        + L"/viewpoint.bcfv\" is damaged: its checksum does not match",
                  why);
    }
}

// Preparing a topic on the loading thread fails: that Open and every later
// one that comes to the topic hear of it, with the cause, instead of waiting.
TEST(ControllerXMLTreeTopicPartsTest, FailureToPrepareOnTheReaderReachesEveryLaterOpen)
{
    std::vector<Parts::Topic> topics;
    for (const char* folder : {"a", "b"})
    {
        topics.emplace_back();
        topics.back().folder = folder;
        topics.back().parts.push_back(DeflatedPart("viewpoint.bcfv", "<V/>", false));
    }
    // No workers: the reader prepares each topic itself.
    Parts parts(std::move(topics), 0, 1);
    {
        const PugiAllocationFails failing;
        EXPECT_EQ(KV_ErrorCode::OutOfMemory, test_support::CodeOf([&] { parts.Open(0, nullptr); }));
    }
    for (const std::size_t position : {std::size_t(0), std::size_t(1)})
    {
        SCOPED_TRACE(position);
        std::wstring message;
        EXPECT_EQ(KV_ErrorCode::OutOfMemory, test_support::CodeOf([&] { parts.Open(position, nullptr); }, &message));
        EXPECT_NE(std::wstring::npos, message.find(L"The topic folder \"a\" cannot be read: std::bad_alloc"))
            << message;
    }
}

} // namespace

} // namespace test_ControllerXMLTreeTopicParts
