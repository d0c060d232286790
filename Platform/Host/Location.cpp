/*
 * Keeps a path as a UTF-8 string that grows and shrinks one name at a time. A rejected name leaves
 * the string as it was but marks the location invalid, so ToPath fails from then on while
 * ToUtf8Path and ToDisplayText still return the text.
 */
#include "Location.h"

namespace IO {

// Strips trailing slashes but keeps a lone root, so "a/b//" becomes "a/b" and "/" stays "/".
Location::Location(const GS::UniString& path) : path_(path.ToUtf8())
{
    while (path_.size() > 1 && path_.back() == '/')
        path_.pop_back();
}

GSErrCode Location::AppendToLocal(const Name& name)
{
    const std::string part = name.ToString().ToUtf8();
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos ||
        part.find('\0') != std::string::npos) {
        valid = false;
        return Error;
    }
    // No slash goes in front of the first name of an empty location, so appending "a" gives the
    // relative path "a".
    if (!path_.empty() && path_.back() != '/')
        path_ += '/';
    path_ += part;
    return NoError;
}

GSErrCode Location::DeleteLastLocalName()
{
    const std::size_t slash = path_.rfind('/');
    if (slash == std::string::npos || path_ == "/")
        return Error;
    // "/a" falls back to "/" and "a/b" to "a"; a path with no slash has no parent and fails.
    path_.erase(slash == 0 ? 1 : slash);
    return NoError;
}

GSErrCode Location::GetLastLocalName(Name* name) const
{
    // Without a slash the whole path is the name; for "/" the name is empty.
    const std::size_t slash = path_.rfind('/');
    if (name == nullptr || path_.empty())
        return Error;
    *name = Name(GS::UniString(slash == std::string::npos ? path_ : path_.substr(slash + 1)));
    return NoError;
}

GSErrCode Location::ToPath(GS::UniString* path) const
{
    if (path == nullptr || !valid)
        return Error;
    *path = GS::UniString(path_);
    return NoError;
}

GS::UniString Location::ToDisplayText() const
{
    return GS::UniString(path_);
}

} // namespace IO
