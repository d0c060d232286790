#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "ControllerXMLTree.h"
#include "ControllerXMLTreeTopicParts.h"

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

} // namespace
