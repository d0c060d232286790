#pragma once

// A fresh folder for one test, removed with everything in it at the end.
#include <stdlib.h>

#include <string>

#include <boost/filesystem.hpp>

#include "StringConversions.h"

namespace test_support {

class TempFolder
{
public:
    explicit TempFolder(const std::string& prefix = "topiqa-test")
    {
        std::string pattern = (boost::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~TempFolder()
    {
        boost::system::error_code error;
        if (!m_path.empty())
            boost::filesystem::remove_all(m_path, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& Path() const { return m_path; }
    std::wstring WidePath() const { return VARZO::StringConversions::StringToWstring(m_path); }
    boost::filesystem::path operator/(const std::string& name) const { return boost::filesystem::path(m_path) / name; }

private:
    std::string m_path;
};

} // namespace test_support
