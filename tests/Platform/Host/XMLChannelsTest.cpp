/*
 * Tests the XML channels that write and read a document of named values and nested elements. A
 * GS::XMLOChannel from GSXML::CreateXMLOChannel writes between WriteStartDocument and
 * WriteEndDocument. A GS::XMLIChannel, opened on a file or on text, reports through GetStatus
 * whether the document parsed with the expected root name, then reads values and elements back in
 * the order they were written. A value that does not fit its type makes ReadXMLValue return false.
 */
#include "XMLChannels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace test_XMLChannels {

namespace {

// Builds a Location for the file name inside the HOME folder.
IO::Location File(const char* name)
{
    return IO::Location(GS::UniString(std::string(std::getenv("HOME")) + "/" + name));
}

TEST(XMLChannels, NamedValuesRoundTripInOrder)
{
    std::unique_ptr<GS::XMLOChannel> out(GSXML::CreateXMLOChannel(File("layout.xml"), "Settings", 1));
    ASSERT_TRUE(out);
    out->WriteStartDocument();
    out->WriteXMLValue("version", GS::UniString("1.0"));
    out->WriteStartElement("Headers");
    for (short i = 0; i < 3; ++i) {
        out->WriteStartElement("Header");
        out->WriteXMLValue("width", static_cast<short>(40 + i));
        out->WriteXMLValue("visible", i != 1);
        out->WriteEndElement();
    }
    out->WriteEndElement();
    // Non-ASCII letters and the markup characters <&> must be escaped on writing and restored on
    // reading.
    out->WriteXMLValue("name", GS::UniString(u"gr\u00fc\u00df <&>"));
    ASSERT_TRUE(out->WriteEndDocument());

    // The reader must name the same root element as the writer.
    GS::XMLIChannel in(File("layout.xml"), "Settings", 1);
    ASSERT_EQ(in.GetStatus(), GS::XMLIChannel::Ready);
    GS::UniString version;
    in.ReadXMLValue("version", version);
    EXPECT_EQ(version, GS::UniString("1.0"));
    in.ReadStartElement("Headers");
    for (short i = 0; i < 3; ++i) {
        short width = 0;
        bool visible = true;
        in.ReadStartElement("Header");
        in.ReadXMLValue("width", width);
        in.ReadXMLValue("visible", visible);
        in.ReadEndElement();
        EXPECT_EQ(width, 40 + i);
        EXPECT_EQ(visible, i != 1);
    }
    in.ReadEndElement();
    GS::UniString name;
    in.ReadXMLValue("name", name);
    EXPECT_EQ(name, GS::UniString(u"gr\u00fc\u00df <&>"));
    // Reading past the last value throws rather than returning false.
    EXPECT_THROW(in.ReadXMLValue("name", name), GS::XMLException);
}

TEST(XMLChannels, MalformedDocumentsAreRefused)
{
    const struct
    {
        const char* content;
        bool ready;
    } files[] = {{"", false}, {"<Settings><broken></Settings>", false}, {"<Other/>", false}, {"<Settings/>", true}};
    for (const auto& f : files) {
        // trunc drops the previous row's content before writing.
        std::ofstream(File("bad.xml").ToUtf8Path(), std::ios::trunc) << f.content;
        GS::XMLIChannel in(File("bad.xml"), "Settings", 0);
        EXPECT_EQ(in.GetStatus() == GS::XMLIChannel::Ready, f.ready) << f.content;
        // The same content given as text must get the same verdict as the file.
        GS::XMLIChannel fromText(std::string(f.content), "Settings", 0);
        EXPECT_EQ(fromText.GetStatus() == GS::XMLIChannel::Ready, f.ready) << f.content;
    }
    std::ofstream(File("values.xml").ToUtf8Path(), std::ios::trunc)
        << "<Settings><width>99999</width><visible>yes</visible><position>7x</position></Settings>";
    GS::XMLIChannel in(File("values.xml"), "Settings", 0);
    short width = 1;
    bool visible = false;
    std::int32_t position = 2;
    EXPECT_FALSE(in.ReadXMLValue("width", width));
    EXPECT_FALSE(in.ReadXMLValue("visible", visible));
    EXPECT_FALSE(in.ReadXMLValue("position", position));
    // The failed reads leave the short and int32 targets unchanged.
    EXPECT_EQ(width, 1);
    EXPECT_EQ(position, 2);
    // An empty Location yields no channel at all.
    EXPECT_EQ(GSXML::CreateXMLIChannel(IO::Location(), "Settings", 1), nullptr);
}

} // namespace

} // namespace test_XMLChannels
