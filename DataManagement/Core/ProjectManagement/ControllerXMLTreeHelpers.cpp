/*
 * These helpers handle text conversion, part loading and archive paths for the BCF readers and
 * writers, and hold the process-wide read limits behind a mutex. Topic text is converted with
 * invalid UTF-8 replaced, and each replacement adds a report line that locates the element or
 * attribute by a path below the root. LoadPart opens a part once without following links and
 * checks its size, then its start-tag count, against the limits. It then hands the bytes to
 * pugixml to parse in place. ArchivePath resolves a reference against the topic folder without
 * leaving the archive, and ArchiveFile and IsMissingFromArchive look that path up among the
 * unpacked files.
 */
#include "ControllerXMLTreeHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <vector>

#include <boost/filesystem.hpp>

#include "ControllerXMLTree.h"
#include "KV_ArchiveFiles.h"
#include "KV_File.h"
#include "LoadIssuesHelper.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

std::mutex& LimitsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The limits shared by every reader in the process are default-constructed on first use and are
// read or written only under LimitsMutex.
ControllerXMLTree::ReadLimits& Limits()
{
    static ControllerXMLTree::ReadLimits limits;
    return limits;
}

// Start tags (and comments, declarations): '<' not followed by '/'. An upper
// bound of the elements, counted before anything is parsed.
std::uint64_t CountStartTags(const char* bytes, std::size_t size)
{
    std::uint64_t count = 0;
    const char* end = bytes + size;
    for (const char* at = static_cast<const char*>(std::memchr(bytes, '<', size)); at != nullptr;
         at = static_cast<const char*>(std::memchr(at + 1, '<', static_cast<std::size_t>(end - at - 1))))
    {
        // A '<' as the last byte counts, and so does a self-closing tag: "<a><b/></a>" gives 2
        // (for "<a" and "<b", not "</a").
        if (at + 1 == end || at[1] != '/')
            ++count;
        // The loop breaks before the next search, whose length end - at - 1 would be zero here.
        if (at + 1 == end)
            break;
    }
    return count;
}

} // namespace

ControllerXMLTree::ReadLimits ControllerXMLTree::GetReadLimits()
{
    // It returns a copy, so a caller keeps one consistent set of caps even if SetReadLimits runs
    // meanwhile.
    std::lock_guard<std::mutex> lock(LimitsMutex());
    return Limits();
}

void ControllerXMLTree::SetReadLimits(const ReadLimits& limits)
{
    std::lock_guard<std::mutex> lock(LimitsMutex());
    Limits() = limits;
}

namespace bcf_xml {

std::string ToUtf8(const std::wstring& text) { return VARZO::StringConversions::WstringToString(text); }

std::wstring ToWide(const char* text) { return VARZO::StringConversions::StringToWstring(std::string(text)); }

std::wstring AttributeText(const pugi::xml_node& node, const char* name)
{
    // pugixml gives an empty value for a missing attribute or child, so both overloads then return
    // empty text.
    return ToWide(node.attribute(name).value());
}

std::wstring ChildText(const pugi::xml_node& node, const char* name)
{
    return ToWide(node.child(name).text().get());
}

namespace {

// Where a node lies below the document's root element, as "Topic/Labels[2]":
// a position is given where siblings share the name.
std::wstring PathBelowRoot(pugi::xml_node node)
{
    std::wstring path;
    // The loop climbs until the parent is the document node, so the root element's own name never
    // appears in the path.
    for (; node.parent() && node.parent().type() != pugi::node_document; node = node.parent())
    {
        std::wstring step;
        // Element names are converted with replacement too, so a name that is not UTF-8 still
        // yields a path.
        VARZO::StringConversions::StringToWstringReplacing(node.name(), std::strlen(node.name()), step);
        std::size_t position = 0;
        std::size_t count = 0;
        // This counts same-named siblings and records node's 1-based place among them: the second
        // of three "Labels" gives "Labels[2]", while an only child gets no index.
        for (pugi::xml_node same = node.parent().child(node.name()); same; same = same.next_sibling(node.name()))
        {
            ++count;
            if (same == node)
                position = count;
        }
        if (count > 1)
            step += L"[" + std::to_wstring(position) + L"]";
        // Each step goes in front, because the walk runs from node up toward the root.
        path = path.empty() ? step : step + L"/" + path;
    }
    return path;
}

// The text, read as a topic's text; attribute names the attribute of node
// it comes from, null when it is node's text.
std::wstring TopicText(const char* text, const pugi::xml_node& node, const char* attribute, const TopicTexts& texts)
{
    std::wstring wide;
    // A nonzero return from the replacing conversion is taken to mean bytes were replaced, and
    // only then is the report line written.
    if (VARZO::StringConversions::StringToWstringReplacing(text, std::strlen(text), wide) != 0)
    {
        std::wstring where = PathBelowRoot(node);
        if (attribute != nullptr)
            where += (where.empty() ? L"@" : L"/@") + ToWide(attribute);
        texts.report.AddLine(L"Topic '" + texts.topic + L"': " + where + L" in " + texts.part
                             + L" is not UTF-8; each invalid sequence read as U+FFFD");
    }
    return wide;
}

} // namespace

std::wstring AttributeText(const pugi::xml_node& node, const char* name, const TopicTexts& texts)
{
    return TopicText(node.attribute(name).value(), node, name, texts);
}

std::wstring ChildText(const pugi::xml_node& node, const char* name, const TopicTexts& texts)
{
    // The child node itself locates the report line, not the parent.
    const pugi::xml_node child = node.child(name);
    return TopicText(child.text().get(), child, nullptr, texts);
}

std::wstring ElementText(const pugi::xml_node& element, const TopicTexts& texts)
{
    return TopicText(element.text().get(), element, nullptr, texts);
}

void AddDeclaration(pugi::xml_document& document)
{
    // The declaration is appended, so it leads only when the document has no children yet.
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
}

std::wstring ReadCapRefusal(const char* bytes, std::size_t size, std::uint64_t maxBytes, std::uint64_t maxElements)
{
    // Size is checked first and needs no bytes, which lets LoadPart pass null and a zero element
    // cap before reading anything.
    if (size > maxBytes)
        return L"holds " + std::to_wstring(size) + L" bytes, more than the " + std::to_wstring(maxBytes) +
               L" a part may hold";
    // The tag count is only an upper bound of the elements, so comments or declarations can take a
    // part over the cap.
    if (bytes != nullptr && CountStartTags(bytes, size) > maxElements)
        return L"holds more than the " + std::to_wstring(maxElements) + L" elements a part may hold";
    return std::wstring();
}

PartLoad RefusePart(const std::wstring& name, const std::wstring& why, pugi::xml_parse_result& result,
                    LoadIssuesHelper::Report& report)
{
    report.RefusePart();
    // io_error marks the result as unread for callers that look only at the parse status.
    result.status = pugi::status_io_error;
    report.Append(L" '" + name + L"' " + why + L": refused.");
    return PartLoad::Refused;
}

PartLoad LoadPart(const std::wstring& path, pugi::xml_document& document, pugi::xml_parse_result& result,
                  LoadIssuesHelper::Report& report)
{
    namespace fs = boost::filesystem;
    // Boost takes the path as UTF-8; name is only the file name, used in report lines.
    const fs::path file(ToUtf8(path));
    const std::wstring name = ToWide(file.filename().string().c_str());
    auto refuse = [&](const std::wstring& why) { return RefusePart(name, why, result, report); };
    std::wstring refusal;

    // Opened once, without blocking (the folder may be one the user named), and checked on what was opened.
    const KV_File::ReadableFile opened = KV_File::OpenForReading(AT_FDCWD, file.string(), KV_File::Links::Refuse);
    // Missing is not a refusal: it adds no report line and only sets file_not_found.
    switch (opened.Result())
    {
    case KV_File::Opening::Opened:
        break;
    case KV_File::Opening::Missing:
        result.status = pugi::status_file_not_found;
        return PartLoad::Missing;
    case KV_File::Opening::Link:
    case KV_File::Opening::NotRegular:
        return refuse(L"is not a regular file");
    default:
        return refuse(L"cannot be read");
    }

    const ControllerXMLTree::ReadLimits limits = ControllerXMLTree::GetReadLimits();
    // The size comes from the descriptor already opened, so the cap and the read concern the same
    // file.
    const std::uintmax_t size = static_cast<std::uintmax_t>(opened.Info().st_size);
    // Refusing before allocation means an oversized file never costs its size in memory; the
    // element count waits until the bytes are in hand.
    if (size > limits.maxPartBytes)
        return refuse(ReadCapRefusal(nullptr, static_cast<std::size_t>(size), limits.maxPartBytes, 0));

    // The bytes go to the parser, which parses them in place and frees them.
    const std::size_t length = static_cast<std::size_t>(size);
    // pugi's own allocator is used because load_buffer_inplace_own frees the buffer with pugi's
    // deallocator; an empty file still asks for one byte, so null means only failure.
    void* bytes = pugi::get_memory_allocation_function()(length == 0 ? 1 : length);
    if (bytes == nullptr)
        return refuse(L"does not fit in memory");
    // Each failure path before the parse frees the buffer itself, since the document owns it only
    // once handed over.
    if (!KV_File::ReadAt(opened.Descriptor(), bytes, length, 0))
    {
        pugi::get_memory_deallocation_function()(bytes);
        return refuse(L"cannot be read");
    }
    // The size is checked again along with the start tags; only the count can newly refuse here.
    refusal = ReadCapRefusal(static_cast<const char*>(bytes), length, limits.maxPartBytes, limits.maxPartElements);
    if (!refusal.empty())
    {
        pugi::get_memory_deallocation_function()(bytes);
        return refuse(refusal);
    }
    // Loaded is returned even if parsing fails; the status in result tells which.
    result = document.load_buffer_inplace_own(bytes, length, pugi::parse_default, pugi::encoding_auto);
    return PartLoad::Loaded;
}

std::wstring ArchivePath(const std::wstring& reference, const std::wstring& topicFolder)
{
    // This rejects an empty reference, an embedded NUL, absolute paths with either separator, and
    // drive-letter forms such as "C:x".
    if (reference.empty() || reference.find(L'\0') != std::wstring::npos || reference[0] == L'/' ||
        reference[0] == L'\\' || (reference.size() > 1 && reference[1] == L':'))
        return std::wstring();
    // The walk starts inside the topic folder, so one ".." reaches the archive's top and a second
    // leaves it.
    std::vector<std::wstring> parts = {topicFolder};
    std::wstring part;
    // take folds one component into parts: ".." pops (failing with nothing left), empty and "."
    // are dropped, anything else is pushed.
    auto take = [&]() -> bool {
        if (part == L"..")
        {
            if (parts.empty())
                return false;
            parts.pop_back();
        }
        else if (!part.empty() && part != L".")
        {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (wchar_t c : reference)
    {
        if (c == L'/' || c == L'\\')
        {
            if (!take())
                return std::wstring();
        }
        else
        {
            part += c;
        }
    }
    // The last component must name a file, so "dir/" or "dir/.." gives empty. For example,
    // "../Images/a.png" from topic "T1" pops T1, then pushes Images and a.png, giving
    // "Images/a.png"; "../../a.png" fails on the second "..".
    const bool namesFile = !part.empty() && part != L"." && part != L"..";
    if (!take() || !namesFile || parts.empty())
        return std::wstring();
    std::wstring path;
    for (const std::wstring& each : parts)
        path += (path.empty() ? L"" : L"/") + each;
    return path;
}

std::wstring ArchiveFile(const std::wstring& reference, const std::wstring& topicFolderPath, bool rootRelative)
{
    namespace fs = boost::filesystem;
    const fs::path topic(ToUtf8(topicFolderPath));
    // With rootRelative, the added "../" pops the topic folder, so the reference starts at the
    // archive's top.
    const std::wstring relative =
        ArchivePath(rootRelative ? L"../" + reference : reference, ToWide(topic.filename().string().c_str()));
    if (relative.empty() || topic.empty())
        return std::wstring();
    // The archive path is resolved from the topic folder's parent: topic "/u/T1" and "snap.png"
    // give "/u/T1/snap.png".
    const fs::path file = topic.parent_path() / ToUtf8(relative);
    // A file a load left in its archive counts as there.
    return KV_ArchiveFiles::Shared().IsRegularFile(file.string()) ? ToWide(file.string().c_str()) : std::wstring();
}

bool IsMissingFromArchive(const std::wstring& reference, const std::wstring& topicFolderPath)
{
    const std::wstring topicName = ToWide(boost::filesystem::path(ToUtf8(topicFolderPath)).filename().string().c_str());
    const std::wstring relative = ArchivePath(reference, topicName);
    // A reference naming nothing inside the archive, or a file that is there, is never reported
    // missing.
    if (relative.empty() || !ArchiveFile(reference, topicFolderPath).empty())
        return false;
    const std::wstring::size_type slash = relative.find(L'/');
    // Only a file at the archive's top, or in a folder sorting at or before the topic's own, is
    // judged. With topic "B", an absent "A/x.png" is missing, while "C/x.png" gives false.
    return slash == std::wstring::npos || relative.compare(0, slash, topicName) <= 0;
}

std::wstring ArchiveNameOf(const char* reference)
{
    std::wstring wide;
    // A successful UTF-8 conversion means the reference names the file as it reads, so empty is
    // returned.
    if (VARZO::StringConversions::StringToWstring(reference, std::strlen(reference), wide))
        return std::wstring();
    return VARZO::StringConversions::Cp437ToWstring(reference);
}

bool IsFiniteNumber(double value) { return std::isfinite(value); }

} // namespace bcf_xml
} // namespace Korvalith_internal
