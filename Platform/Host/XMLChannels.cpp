/*
 * Provides XML channels over pugixml. The writer builds the whole document in memory, keeping a
 * stack of open elements with the root at the bottom, and only WriteEndDocument puts it on disk.
 * The reader loads a file or text and keeps a stack of pairs: an open element and its next unread
 * child, so values are found by name moving forward only. Every failure throws XMLException under
 * policy 1 and returns false under any other policy.
 */
#include "XMLChannels.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace GS {

struct XMLOChannel::Document
{
    pugi::xml_document xml;
    std::vector<pugi::xml_node> open;
    std::string name;
};

XMLOChannel::XMLOChannel(const IO::Location& file, const GS::UniString& documentName, int exceptionPolicy)
    : document(new Document), path(file.ToUtf8Path()), policy(exceptionPolicy)
{
    document->name = documentName.ToUtf8();
}

XMLOChannel::~XMLOChannel() = default;

bool XMLOChannel::Fail(const std::string& reason)
{
    if (policy == 1)
        throw XMLException(reason);
    return false;
}

bool XMLOChannel::WriteStartDocument()
{
    // The reset discards any earlier document, so calling this again starts over with only the
    // root open.
    document->xml.reset();
    document->open.assign(1, document->xml.append_child(document->name.c_str()));
    return true;
}

bool XMLOChannel::WriteEndDocument()
{
    // Exactly one open element means only the root remains. An element started but not ended
    // leaves two, so the call fails and nothing is written.
    if (document->open.size() != 1)
        return Fail("unbalanced elements in " + path);
    // Saving to path.new and then renaming replaces the target only with a completely written
    // file. On failure the scratch file is removed and the existing file is left in place.
    const std::string scratch = path + ".new";
    if (!document->xml.save_file(scratch.c_str(), "  ", pugi::format_default, pugi::encoding_utf8) ||
        std::rename(scratch.c_str(), path.c_str()) != 0) {
        std::remove(scratch.c_str());
        return Fail("cannot write " + path);
    }
    // With the stack empty, further writes fail with "no document begun" until WriteStartDocument
    // runs again.
    document->open.clear();
    return true;
}

bool XMLOChannel::WriteStartElement(const char* name)
{
    if (document->open.empty())
        return Fail("no document begun");
    document->open.push_back(document->open.back().append_child(name));
    return true;
}

bool XMLOChannel::WriteEndElement()
{
    // Requiring two entries keeps the root from being popped here; only WriteEndDocument closes
    // it.
    if (document->open.size() < 2)
        return Fail("no element to end");
    document->open.pop_back();
    return true;
}

bool XMLOChannel::WriteXMLValue(const char* name, const GS::UniString& value)
{
    if (document->open.empty())
        return Fail("no document begun");
    // A value becomes a child element whose text content is the UTF-8 form of the string.
    document->open.back().append_child(name).text().set(value.ToUtf8().c_str());
    return true;
}

bool XMLOChannel::WriteXMLValue(const char* name, std::int32_t value)
{
    // Integers are written as decimal text, so -5 becomes "-5", which the matching reader parses
    // back.
    return WriteXMLValue(name, GS::UniString(std::to_string(value)));
}

bool XMLOChannel::WriteXMLValue(const char* name, short value)
{
    return WriteXMLValue(name, static_cast<std::int32_t>(value));
}

bool XMLOChannel::WriteXMLValue(const char* name, bool value)
{
    // Only these two spellings are accepted back by the Boolean reader.
    return WriteXMLValue(name, GS::UniString(value ? "true" : "false"));
}

struct XMLIChannel::Document
{
    pugi::xml_document xml;
    // The current element and the next child to read in it.
    std::vector<std::pair<pugi::xml_node, pugi::xml_node>> open;
};

XMLIChannel::XMLIChannel(const IO::Location& file, const GS::UniString& documentName, int exceptionPolicy)
    : document(new Document), policy(exceptionPolicy)
{
    if (document->xml.load_file(file.ToUtf8Path().c_str()))
        Open(documentName);
}

XMLIChannel::XMLIChannel(const std::string& text, const GS::UniString& documentName, int exceptionPolicy)
    : document(new Document), policy(exceptionPolicy)
{
    if (document->xml.load_buffer(text.data(), text.size()))
        Open(documentName);
}

void XMLIChannel::Open(const GS::UniString& documentName)
{
    // The root must be a top-level element with the document's name. Otherwise nothing is opened
    // and every read fails with "no document".
    const pugi::xml_node root = document->xml.child(documentName.ToUtf8().c_str());
    if (!root)
        return;
    // Reading in the root starts from its first child. The status becomes Ready only when the root
    // was found.
    document->open.emplace_back(root, root.first_child());
    status = Ready;
}

XMLIChannel::~XMLIChannel() = default;

bool XMLIChannel::Fail(const std::string& reason)
{
    if (policy == 1)
        throw XMLException(reason);
    return false;
}

bool XMLIChannel::ReadStartElement(const char* name)
{
    if (document->open.empty())
        return Fail("no document");
    auto& current = document->open.back();
    // The search runs forward from the next unread child, and siblings passed on the way are not
    // revisited. With children a, b, c, reading "c" and then "a" fails on "a".
    pugi::xml_node found = current.second;
    while (found && std::string(found.name()) != name)
        found = found.next_sibling();
    if (!found)
        return Fail(std::string("missing element ") + name);
    // The cursor moves past the found element before descending, so after ReadEndElement reading
    // continues with its next sibling.
    current.second = found.next_sibling();
    document->open.emplace_back(found, found.first_child());
    return true;
}

bool XMLIChannel::ReadEndElement()
{
    // The root entry cannot be popped, matching the writer's rule.
    if (document->open.size() < 2)
        return Fail("no element to end");
    document->open.pop_back();
    return true;
}

bool XMLIChannel::NextText(const char* name, std::string& text)
{
    if (document->open.empty())
        return Fail("no document");
    auto& current = document->open.back();
    pugi::xml_node found = current.second;
    while (found && std::string(found.name()) != name)
        found = found.next_sibling();
    if (!found)
        return Fail(std::string("missing value ") + name);
    current.second = found.next_sibling();
    text = found.text().get();
    return true;
}

bool XMLIChannel::ReadXMLValue(const char* name, GS::UniString& value)
{
    std::string text;
    if (!NextText(name, text))
        return false;
    value = GS::UniString(text);
    return true;
}

bool XMLIChannel::ReadXMLValue(const char* name, std::int32_t& value)
{
    std::string text;
    if (!NextText(name, text))
        return false;
    char* end = nullptr;
    // errno is cleared so that an ERANGE set by this strtol call can be told apart from an earlier
    // one.
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    // The whole text must be one base-10 number within 32 bits. "12" passes, while "", "12a" and
    // "3000000000" fail; strtol skips leading blanks, so " 12" passes too.
    if (text.empty() || *end != '\0' || errno != 0 || number < INT32_MIN || number > INT32_MAX)
        return Fail(std::string("not an integer: ") + name);
    value = static_cast<std::int32_t>(number);
    return true;
}

bool XMLIChannel::ReadXMLValue(const char* name, short& value)
{
    std::int32_t number = 0;
    if (!ReadXMLValue(name, number))
        return false;
    // The value must also fit a short, so 40000 is read as an integer but then fails here.
    if (number < -32768 || number > 32767)
        return Fail(std::string("not a short integer: ") + name);
    value = static_cast<short>(number);
    return true;
}

bool XMLIChannel::ReadXMLValue(const char* name, bool& value)
{
    std::string text;
    if (!NextText(name, text))
        return false;
    // The spelling must be exact: "True" or "1" fails.
    if (text != "true" && text != "false")
        return Fail(std::string("not a Boolean: ") + name);
    value = text == "true";
    return true;
}

} // namespace GS

namespace GSXML {

GS::XMLOChannel* CreateXMLOChannel(const IO::Location& file, const GS::UniString& documentName, int exceptionPolicy)
{
    // An invalid or empty location gives null and no channel.
    return file.IsValid() && !file.IsEmpty() ? new GS::XMLOChannel(file, documentName, exceptionPolicy) : nullptr;
}

GS::XMLIChannel* CreateXMLIChannel(const IO::Location& file, const GS::UniString& documentName, int exceptionPolicy)
{
    return file.IsValid() && !file.IsEmpty() ? new GS::XMLIChannel(file, documentName, exceptionPolicy) : nullptr;
}

GS::XMLIChannel* CreateXMLIChannelFromText(const std::string& text, const GS::UniString& documentName,
                                           int exceptionPolicy)
{
    // A channel is always returned. A parse failure or a missing root shows only as a status that
    // is not Ready.
    return new GS::XMLIChannel(text, documentName, exceptionPolicy);
}

// Channels made by the Create functions are released through these.
void DestroyXMLOChannel(GS::XMLOChannel* channel)
{
    delete channel;
}

void DestroyXMLIChannel(GS::XMLIChannel* channel)
{
    delete channel;
}

} // namespace GSXML
