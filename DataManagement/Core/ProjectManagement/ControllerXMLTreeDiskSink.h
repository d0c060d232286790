#pragma once

#include "ControllerXMLTreeSink.h"

namespace Korvalith_internal {

// The writers' files on disk, at the paths as given (the public path
// functions of ControllerXMLTree write through one). Not part of the
// library's interface.
class ControllerXMLTreeDiskSink : public ControllerXMLTreeSink
{
public:
    bool SaveDocument(pugi::xml_document& document, const std::wstring& path, const char* indent,
                      unsigned flags) override;
    bool SaveBytes(const std::wstring& path, const unsigned char* bytes, std::size_t size) override;
    // Copying a file over itself leaves it as it is; missing folders of the target are made.
    bool CopyRegularFile(const std::wstring& source, const std::wstring& target) override;
    bool CarryFile(const std::wstring& source, const std::wstring& target) override;
    // A link counts as there, whatever it points at.
    bool Exists(const std::wstring& path) override;
    bool CreateFolder(const std::wstring& path) override;
};

} // namespace Korvalith_internal
