#pragma once

#include <cstddef>
#include <string>

#include <pugixml.hpp>

namespace Korvalith_internal {

// Where the BCF writers put the files of an archive: the disk
// (ControllerXMLTreeDiskSink) or an archive being packed in memory
// (ArchiveWriter). Paths are '/'-separated; each sink says what they are
// relative to. Not part of the library's interface.
class ControllerXMLTreeSink
{
public:
    virtual ~ControllerXMLTreeSink() = default;

    // Takes the document (it may be left empty).
    virtual bool SaveDocument(pugi::xml_document& document, const std::wstring& path, const char* indent,
                              unsigned flags) = 0;
    virtual bool SaveBytes(const std::wstring& path, const unsigned char* bytes, std::size_t size) = 0;
    // Copies a regular file over the target (a link or a missing file gives false).
    bool CopyFile(const std::wstring& source, const std::wstring& target);
    // CopyFile of a file the caller has just found to be a regular file.
    virtual bool CopyRegularFile(const std::wstring& source, const std::wstring& target) = 0;
    // Copies a regular file over the target unless something is there
    // already (then true); one check and copy, whichever threads write.
    virtual bool CarryFile(const std::wstring& source, const std::wstring& target) = 0;
    // Whether a file or folder of that path exists (was written).
    virtual bool Exists(const std::wstring& path) = 0;
    virtual bool CreateFolder(const std::wstring& path) = 0;

    // Whether the path names a regular file on disk (no link).
    static bool IsRegularFile(const std::wstring& path);
};

} // namespace Korvalith_internal
