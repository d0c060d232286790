#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "ControllerXMLTree.h"
#include "ControllerXMLTreeHelpers.h"
#include "ControllerXMLTreeTopicParts.h"
#include "KV_ComponentStore.h"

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

// What LoadPart would get for a path: the root element's name, "refused: ..."
// or "not held".
std::string Taken(const std::wstring& path)
{
    pugi::xml_document document;
    pugi::xml_parse_result result;
    std::wstring refusal;
    if (!Parts::Take(path, document, result, refusal))
        return "not held";
    if (!refusal.empty())
        return "refused: " + std::string(refusal.begin(), refusal.end());
    return result ? document.document_element().name() : "unparsed";
}

TEST(ControllerXMLTreeTopicPartsTest, OpenTopicLendsItsPartsToThisThreadOnly)
{
    const ControllerXMLTree::ReadLimits defaults = ControllerXMLTree::GetReadLimits();
    ControllerXMLTree::ReadLimits small = defaults;
    small.maxPartElements = 3;
    ControllerXMLTree::SetReadLimits(small);
    std::vector<Parts::Topic> topics;
    for (const char* folder : {"a", "b", "c"})
    {
        topics.emplace_back();
        topics.back().folder = folder;
        topics.back().parts.push_back(MakePart("markup.bcf", std::string("<Markup_") + folder + "/>"));
        topics.back().parts.push_back(MakePart("big.bcfv", "<V><C/><C/><C/></V>"));
    }
    // Fewer workers than topics, a window of one: the reader prepares what no worker reached.
    Parts parts(std::move(topics), 1, 1);
    ControllerXMLTree::SetReadLimits(defaults);

    EXPECT_EQ(static_cast<std::size_t>(-1), parts.Find("d"));
    EXPECT_EQ("not held", Taken(L"/unpack/c/markup.bcf"));
    parts.Open(parts.Find("c"), L"/unpack/c");
    const std::vector<std::pair<std::wstring, std::string>> cases = {
        {L"/unpack/c/markup.bcf", "Markup_c"},
        {L"/unpack/c/markup.bcf", "Markup_c"}, // a second time: parsed again
        {L"/unpack/c/big.bcfv", "refused: holds more than the 3 elements a part may hold"},
        {L"/unpack/c/missing.bcfv", "not held"},
        {L"/unpack/a/markup.bcf", "not held"},
        {L"/unpack/c/sub/markup.bcf", "not held"},
        {L"/unpack/cc/markup.bcf", "not held"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, Taken(c.first)) << std::string(c.first.begin(), c.first.end());
    std::string elsewhere;
    std::thread other([&] { elsewhere = Taken(L"/unpack/c/markup.bcf"); });
    other.join();
    EXPECT_EQ("not held", elsewhere);
    parts.Close();
    EXPECT_EQ("not held", Taken(L"/unpack/c/markup.bcf"));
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
    parts.Open(0, L"/unpack/t");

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
        const wchar_t* path;
        bool prepared;
    };
    const Case cases[] = {
        {L"/unpack/t/new.bcfv", true},
        {L"/unpack/t/new.bcfv", false}, // parsed again: the store went with the first document
        {L"/unpack/t/old.bcfv", false},
        {L"/unpack/t/broken.bcfv", false},
    };
    for (const Case& c : cases)
    {
        pugi::xml_document taken;
        pugi::xml_parse_result result;
        std::wstring refusal;
        bcf_xml::PreparedComponents prepared;
        ASSERT_TRUE(Parts::Take(c.path, taken, result, refusal, &prepared));
        const std::string path(c.path, c.path + std::wcslen(c.path));
        ASSERT_EQ(c.prepared, prepared.store != nullptr) << path;
        if (!c.prepared)
            continue;
        EXPECT_EQ(Describe(inPlace), Describe(*prepared.store)) << path;
        EXPECT_EQ(refusedInPlace, prepared.refusedIds) << path;
    }
    parts.Close();
}

} // namespace
