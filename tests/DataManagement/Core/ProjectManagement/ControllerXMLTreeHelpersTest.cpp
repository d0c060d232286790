#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControllerXMLTreeHelpers.h"
#include "StringConversions.h"

namespace test_ControllerXMLTreeHelpers {

namespace {

using namespace Korvalith_internal;

// Where a reference of the topic folder "t" lies in the archive; empty when
// it would leave the archive or names no file.
TEST(ControllerXMLTreeHelpers, ReferencesResolveInsideTheArchiveOnly)
{
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"snippet.json", L"t/snippet.json"},
        {L"./sub/../snippet.json", L"t/snippet.json"},
        {L"../Requirements.pdf", L"Requirements.pdf"},
        {L"..\\model.ifc", L"model.ifc"},
        {L"../other/x.ifc", L"other/x.ifc"},
        {L"sub//x", L"t/sub/x"},
        {L"../../escape.pdf", L""},
        {L"..\\..\\escape.pdf", L""},
        {L"../t/../../escape.pdf", L""},
        {L"/etc/passwd", L""},
        {L"\\\\server\\share", L""},
        {L"C:model.ifc", L""},
        {L"..", L""},
        {L"sub/", L""},
        {L"", L""},
        {std::wstring(L"a\0b", 3), L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, bcf_xml::ArchivePath(c.first, L"t"))
            << VARZO::StringConversions::WstringToString(c.first);
}

} // namespace

} // namespace test_ControllerXMLTreeHelpers
