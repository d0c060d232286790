#pragma once

#include "UniString.h"

#include <string>

namespace IO {

using GSErrCode = int;
const GSErrCode NoError = 0;
const GSErrCode Error = -1;

// One component of a path.
class Name
{
public:
    Name() = default;
    Name(const GS::UniString& text) : name(text) {}
    Name(const char* text) : name(text) {}
    const GS::UniString& ToString() const { return name; }

private:
    GS::UniString name;
};

// A path in the file system, built one name at a time.
class Location
{
public:
    Location() = default;
    explicit Location(const GS::UniString& path);

    // Appends a name; a name holding "/" or equal to "." or ".." makes the location invalid.
    GSErrCode AppendToLocal(const Name& name);
    GSErrCode DeleteLastLocalName();
    GSErrCode GetLastLocalName(Name* name) const;
    GSErrCode ToPath(GS::UniString* path) const;
    GS::UniString ToDisplayText() const;
    std::string ToUtf8Path() const { return path_; }
    bool IsEmpty() const { return path_.empty(); }
    bool IsValid() const { return valid; }
    bool operator==(const Location& other) const { return path_ == other.path_ && valid == other.valid; }

private:
    std::string path_;
    bool valid = true;
};

} // namespace IO
