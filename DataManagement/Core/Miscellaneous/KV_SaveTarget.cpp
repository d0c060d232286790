#include "KV_SaveTarget.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "KV_File.h"

namespace Korvalith_internal {

namespace {

// The kernel's own bound on links followed in one path (MAXSYMLINKS).
constexpr int kMaxLinks = 40;

// A descriptor closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int value = -1) : m_value(value) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_value; }
    void Reset(int value = -1)
    {
        if (m_value >= 0)
            ::close(m_value);
        m_value = value;
    }
    int Release()
    {
        const int value = m_value;
        m_value = -1;
        return value;
    }

private:
    int m_value;
};

// A folder to go through, never a link in its place.
int OpenFolderAt(int at, const std::string& name)
{
    return ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool NamesAFolder(const std::string& part) { return part.empty() || part == "." || part == ".."; }

// The names of a path between its slashes, in order; "a/" ends in an empty one.
std::deque<std::string> Split(const std::string& path)
{
    std::deque<std::string> parts;
    std::size_t from = path.empty() || path[0] != '/' ? 0 : 1;
    for (;;)
    {
        const std::size_t slash = path.find('/', from);
        parts.push_back(path.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos)
            return parts;
        from = slash + 1;
    }
}

// A link in a folder that others than its owner may write could have been put
// there by anyone who may: only ours or the folder owner's leads a save.
// (The kernel's fs.protected_symlinks rule, for group-writable folders too.)
bool MayFollow(const struct stat& folder, const struct stat& link)
{
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    return link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

bool ReadLinkAt(int folder, const std::string& name, std::string& target)
{
    std::vector<char> buffer(PATH_MAX);
    for (;;)
    {
        const ssize_t got = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (static_cast<std::size_t>(got) < buffer.size())
        {
            target.assign(buffer.data(), static_cast<std::size_t>(got));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "no regular file";
}

// "." + name + suffix within longest bytes, never cut within a UTF-8 character.
std::string Shortened(long longest, const std::string& name, const std::string& suffix)
{
    if (longest <= 0)
        longest = NAME_MAX;
    const std::size_t room = static_cast<std::size_t>(longest) > suffix.size() + 1
                                 ? static_cast<std::size_t>(longest) - suffix.size() - 1
                                 : 0;
    std::size_t kept = std::min(name.size(), room);
    while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
        --kept;
    return "." + name.substr(0, kept) + suffix;
}

// Six letters or digits as mkstemp puts them: a name no other save guesses.
std::string RandomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes))
    {
        // Uniqueness is all that counts here; O_EXCL guards it anyway.
        static std::atomic<unsigned long long> serial{0};
        unsigned long long mixed =
            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count())
            ^ (static_cast<unsigned long long>(::getpid()) << 32) ^ (serial++ * 0x9E3779B97F4A7C15ull);
        for (unsigned char& byte : bytes)
        {
            byte = static_cast<unsigned char>(mixed);
            mixed >>= 8;
        }
    }
    std::string suffix = ".";
    for (const unsigned char byte : bytes)
        suffix += letters[byte % (sizeof letters - 1)];
    return suffix;
}

// The old file's owner and group for the new one, where this process may give them.
void KeepOwner(int descriptor, const struct stat& old)
{
    struct stat mine;
    if (::fstat(descriptor, &mine) != 0)
        return;
    if (old.st_uid != mine.st_uid && ::fchown(descriptor, old.st_uid, old.st_gid) == 0)
        return;
    if (old.st_gid != mine.st_gid)
        (void)!::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid);
}

} // namespace

KV_SaveTarget::~KV_SaveTarget()
{
    Discard();
    if (m_folder >= 0)
        ::close(m_folder);
}

bool KV_SaveTarget::Fail(int error, Refusal refusal)
{
    m_error = error;
    m_refused = refusal;
    return false;
}

bool KV_SaveTarget::Open(const std::string& given)
{
    Discard();
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
    m_error = 0;
    m_refused = Refusal::None;
    m_kind.clear();
    m_path.clear();
    m_name.clear();
    m_exists = false;
    if (given.empty())
        return Fail(EISDIR, Refusal::Target);

    // The walk goes name by name through folders held open: what it found is
    // what the save uses, whatever the names lead to later. text follows it as
    // a path, for records and messages.
    std::string text;
    Descriptor folder;
    const auto restart = [&](const std::string& path) {
        if (path[0] == '/')
        {
            text.clear();
            folder.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        else
        {
            boost::system::error_code error;
            text = boost::filesystem::current_path(error).string();
            if (error)
                text = ".";
            else if (text == "/")
                text.clear();
            folder.Reset(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        return folder.Get() >= 0;
    };
    if (!restart(given))
        return Fail(errno, Refusal::Folder);
    std::deque<std::string> parts = Split(given);
    int links = 0;
    std::string name;
    for (;;)
    {
        if (parts.empty() || NamesAFolder(parts.back()))
            return Fail(EISDIR, Refusal::Target);
        const std::string part = parts.front();
        parts.pop_front();
        const bool last = parts.empty();
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            folder.Reset(OpenFolderAt(folder.Get(), ".."));
            if (folder.Get() < 0)
                return Fail(errno, Refusal::Folder);
            text += "/..";
            continue;
        }
        struct stat info;
        if (::fstatat(folder.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (last && errno == ENOENT)
            {
                name = part;
                break;
            }
            return Fail(errno, Refusal::Folder);
        }
        // A link replaced is a name to write, like a new file's.
        if (last && S_ISLNK(info.st_mode) && m_links == Links::Replace)
        {
            name = part;
            break;
        }
        if (S_ISLNK(info.st_mode))
        {
            if (links++ == kMaxLinks)
                return Fail(ELOOP, Refusal::Target);
            struct stat where;
            if (::fstat(folder.Get(), &where) != 0)
                return Fail(errno, Refusal::Folder);
            if (!MayFollow(where, info))
                return Fail(EACCES, Refusal::Target);
            std::string target;
            if (!ReadLinkAt(folder.Get(), part, target))
                return Fail(errno, Refusal::Folder);
            if (target.empty())
                return Fail(ENOENT, Refusal::Target);
            if (target[0] == '/' && !restart(target))
                return Fail(errno, Refusal::Folder);
            std::deque<std::string> spliced = Split(target);
            spliced.insert(spliced.end(), parts.begin(), parts.end());
            parts.swap(spliced);
            continue;
        }
        if (!last)
        {
            if (!S_ISDIR(info.st_mode))
                return Fail(ENOTDIR, Refusal::Folder);
            folder.Reset(OpenFolderAt(folder.Get(), part));
            if (folder.Get() < 0)
                return Fail(errno, Refusal::Folder);
            text += "/" + part;
            continue;
        }
        if (S_ISDIR(info.st_mode))
            return Fail(EISDIR, Refusal::Target);
        if (!S_ISREG(info.st_mode))
        {
            m_kind = KindOf(info.st_mode);
            return Fail(EINVAL, Refusal::Target);
        }
        name = part;
        m_exists = true;
        m_existing = info;
        break;
    }
    // Readable, so that it can be put on disk; a folder we may only search
    // and write is still saved into.
    const int readable = ::openat(folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_folder = readable >= 0 ? readable : folder.Release();
    m_name = name;
    m_path = text + "/" + name;
    return true;
}

int KV_SaveTarget::MakeTemporary()
{
    Discard();
    if (m_folder < 0)
    {
        errno = EBADF;
        return -1;
    }
    const long longest = ::fpathconf(m_folder, _PC_NAME_MAX);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string name = Shortened(longest, m_name, RandomSuffix());
        const int made = ::openat(m_folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  m_mode == Mode::OwnerOnly ? 0600 : 0666);
        if (made >= 0)
        {
            m_temporary = made;
            m_temporaryName = name;
            m_temporaryPath = m_path.substr(0, m_path.size() - m_name.size()) + name;
            return made;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

bool KV_SaveTarget::Commit()
{
    if (m_temporary < 0)
    {
        errno = EBADF;
        return false;
    }
    bool ok = true;
    if (m_mode == Mode::OwnerOnly)
        ok = ::fchmod(m_temporary, S_IRUSR | S_IWUSR) == 0;
    else if (m_exists)
    {
        KeepOwner(m_temporary, m_existing);
        // A set-ID bit would give whoever runs the file its new owner's rights.
        ok = ::fchmod(m_temporary, m_existing.st_mode & 01777) == 0;
    }
    // On disk before it takes the old file's place: a crash then leaves one of the two whole.
    ok = ok && ::fsync(m_temporary) == 0;
    if (ok)
    {
        // Only a regular file is replaced, also when something else took its name since.
        struct stat now;
        if (::fstatat(m_folder, m_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(now.st_mode)
            && !(S_ISLNK(now.st_mode) && m_links == Links::Replace))
        {
            m_kind = S_ISDIR(now.st_mode) ? std::string() : KindOf(now.st_mode);
            errno = S_ISDIR(now.st_mode) ? EISDIR : EINVAL;
            ok = false;
        }
    }
    ok = ok && ::renameat(m_folder, m_temporaryName.c_str(), m_folder, m_name.c_str()) == 0;
    if (!ok)
    {
        const int error = errno;
        Discard();
        errno = error;
        return false;
    }
    ::close(m_temporary);
    m_temporary = -1;
    m_temporaryName.clear();
    m_temporaryPath.clear();
    // The rename itself on disk; a folder held only to go through cannot be
    // synced, and the save holds without.
    (void)::fsync(m_folder);
    return true;
}

void KV_SaveTarget::Discard()
{
    if (m_temporary < 0)
        return;
    // Only our own file goes: the name may have been taken over since.
    struct stat mine;
    struct stat named;
    if (::fstat(m_temporary, &mine) == 0
        && ::fstatat(m_folder, m_temporaryName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && mine.st_dev == named.st_dev
        && mine.st_ino == named.st_ino)
        ::unlinkat(m_folder, m_temporaryName.c_str(), 0);
    ::close(m_temporary);
    m_temporary = -1;
    m_temporaryName.clear();
    m_temporaryPath.clear();
}

bool KV_SaveTarget::Replace(const std::string& path, const char* data, std::size_t size)
{
    if (!Open(path))
    {
        errno = m_error;
        return false;
    }
    const int descriptor = MakeTemporary();
    if (descriptor < 0)
        return false;
    if (!KV_File::WriteAll(descriptor, data, size))
    {
        const int error = errno;
        Discard();
        errno = error;
        return false;
    }
    return Commit();
}

std::string KV_SaveTarget::Reason(int error) const
{
    return m_kind.empty() ? std::string(std::strerror(error)) : "it is " + m_kind + ", not a regular file";
}

std::string KV_SaveTarget::TemporaryName(const std::string& folder, const std::string& name, const std::string& suffix)
{
    return Shortened(::pathconf(folder.c_str(), _PC_NAME_MAX), name, suffix);
}

} // namespace Korvalith_internal
