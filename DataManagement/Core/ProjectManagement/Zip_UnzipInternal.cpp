#include "Zip_UnzipInternal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_unzip {

zip_t* OpenOnSource(zip_source_t* source, int flags, zip_error_t* error)
{
    if (source == nullptr)
        return nullptr;
    zip_t* archive = zip_open_from_source(source, flags, error);
    if (archive == nullptr)
        zip_source_free(source);
    return archive;
}

zip_t* CreateInMemory(zip_source_t*& buffer, zip_error_t* error)
{
    buffer = zip_source_buffer_create(nullptr, 0, 0, error);
    if (buffer == nullptr)
        return nullptr;
    zip_source_keep(buffer);
    return OpenOnSource(buffer, ZIP_TRUNCATE, error);
}

zip_t* OpenInMemory(const std::string& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = OpenOnSource(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error), ZIP_RDONLY, &error);
    zip_error_fini(&error);
    return archive;
}

bool WriteAll(int descriptor, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool WriteAllAt(int descriptor, const char* data, std::size_t size, std::uint64_t offset)
{
    while (size > 0)
    {
        const ssize_t written = ::pwrite(descriptor, data, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

bool ReadFileWhole(const std::string& path, std::string& content)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(descriptor, &info) == 0;
    if (ok)
    {
        content.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (ok && done < content.size())
        {
            const ssize_t read = ::read(descriptor, &content[done], content.size() - done);
            if (read < 0 && errno == EINTR)
                continue;
            ok = read > 0;
            if (ok)
                done += static_cast<std::size_t>(read);
        }
    }
    ::close(descriptor);
    return ok;
}

bool IsPicture(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return false;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "png" || extension == "jpg" || extension == "jpeg";
}

} // namespace zip_unzip

bool Zip_Unzip::IsPicture(const std::string& name) { return zip_unzip::IsPicture(name); }
