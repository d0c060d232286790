#include "KV_SaveTarget.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "KV_File.h"
#include "KV_FileAcl.h"
#include "KV_TemporaryFileRecord.h"

namespace Korvalith_internal {

namespace {

// The kernel's own bound on links followed in one path (MAXSYMLINKS).
constexpr int kMaxLinks = 40;

std::atomic<bool> unnamedTemporaries{true};

std::mutex stageHookMutex;
KV_SaveTarget::StageHook& StageHookSlot()
{
    static KV_SaveTarget::StageHook hook;
    return hook;
}

// Lets a test look at the save at this stage.
void Reached(KV_SaveTarget::Stage stage)
{
    KV_SaveTarget::StageHook hook;
    {
        std::lock_guard<std::mutex> lock(stageHookMutex);
        hook = StageHookSlot();
    }
    if (hook)
        hook(stage);
}

// Whether a permission step succeeded (result 0); one that did is a stage.
bool Changed(int result)
{
    if (result != 0)
        return false;
    Reached(KV_SaveTarget::Stage::PermissionsChanged);
    return true;
}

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
    if (S_ISLNK(mode))
        return "a symbolic link";
    return "a file of an unknown kind";
}

// Whether this process may write the file itself, by its effective ids and
// the file's ACL: a user's file is replaced only then, as cp would write it.
// Other failures (a read-only file system) show when the save writes.
bool MayWrite(int folder, const std::string& name)
{
    return ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0
           || (errno != EACCES && errno != EPERM);
}

// Whether this process has the capability (effective), as the kernel would check it.
bool HasCapability(int capability)
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, sets) != 0)
        return ::geteuid() == 0;
    return (sets[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability)) != 0;
}

// Why file (named path, in folder) cannot be replaced by a rename, empty when
// it can: in a sticky folder the kernel lets only the file's owner, the
// folder's owner or a process with CAP_FOWNER rename over a file. Said before
// the save writes rather than as "Operation not permitted" after.
std::string OthersFile(const struct stat& folder, const struct stat& file, const std::string& path)
{
    const uid_t me = ::geteuid();
    if ((folder.st_mode & S_ISVTX) == 0 || file.st_uid == me || folder.st_uid == me || HasCapability(CAP_FOWNER))
        return std::string();
    return path + " belongs to another user, and in this folder only a file's owner may replace it";
}

// Why a name longer than its folder takes is refused: the file's own (last) or a folder's on the way.
std::string TooLong(int folder, bool last)
{
    const long longest = ::fpathconf(folder, _PC_NAME_MAX);
    return std::string(last ? "its name" : "the name of a folder on its way")
           + " is too long: the folder takes at most " + std::to_string(longest > 0 ? longest : NAME_MAX) + " bytes";
}

// The process's file mode creation mask. Linux tells it without changing
// it; elsewhere it is set and put back, and files made in that moment by
// other threads are only more private.
mode_t CurrentUmask()
{
    std::string text;
    if (KV_File::ReadSmallFile("/proc/self/status", KV_File::Origin::Installed, text) == KV_File::ReadResult::Read)
    {
        const std::size_t at = text.find("\nUmask:");
        if (at != std::string::npos)
            return static_cast<mode_t>(std::strtoul(text.c_str() + at + 7, nullptr, 8) & 0777);
    }
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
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

KV_SaveTarget::KV_SaveTarget(Mode mode, Links links) : m_mode(mode), m_links(links) {}

KV_SaveTarget::~KV_SaveTarget()
{
    Discard();
    if (m_folder >= 0)
        ::close(m_folder);
}

bool KV_SaveTarget::Fail(int error, Refusal refusal, std::string reason)
{
    m_error = error;
    m_refused = refusal;
    m_reason = std::move(reason);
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
    m_reason.clear();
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
            if (errno == ENAMETOOLONG)
                return Fail(errno, Refusal::Target, TooLong(folder.Get(), last));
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
                return Fail(EACCES, Refusal::Target,
                            "a link made by another user in a shared folder is not followed: " + text + "/" + part);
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
        if (m_links == Links::Follow && !MayWrite(folder.Get(), part))
            return Fail(EACCES, Refusal::Target, "you may not write " + text + "/" + part);
        struct stat where;
        if (::fstat(folder.Get(), &where) != 0)
            return Fail(errno, Refusal::Folder);
        std::string others = OthersFile(where, info, text + "/" + part);
        if (!others.empty())
            return Fail(EPERM, Refusal::Target, std::move(others));
        name = part;
        m_exists = true;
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
    const mode_t mode = m_mode == Mode::OwnerOnly ? 0600 : 0666;
    // Unnamed, no one else can open it; and it gets what open gives a new
    // file there, umask or default ACL. It is linked in through /proc.
    if (unnamedTemporaries)
    {
        const int made = ::openat(m_folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        struct stat linkable;
        if (made >= 0 && ::stat(KV_File::DescriptorPath(made).c_str(), &linkable) == 0)
        {
            m_temporary = made;
            m_unnamed = true;
            return made;
        }
        if (made >= 0)
            ::close(made);
        // The file system has no unnamed files (EISDIR: the kernel does not know them).
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS)
            return -1;
    }
    // Named, only its owner may open it until it gets its permissions.
    const long longest = ::fpathconf(m_folder, _PC_NAME_MAX);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string name = Shortened(longest, m_name, RandomSuffix());
        const int made =
            ::openat(m_folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (made >= 0)
        {
            m_temporary = made;
            Named(name);
            return made;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

bool KV_SaveTarget::GivePermissions(int old, const struct stat& was)
{
    // A named temporary file may be opened by whoever a step lets in, so each
    // step is one call that ends on permissions no wider than the start's or
    // the end's.
    if (m_mode == Mode::OwnerOnly)
        return Changed(::fchmod(m_temporary, S_IRUSR | S_IWUSR));
    if (old < 0)
    {
        // An unnamed file was made as open makes a new one; a named one is
        // given that now: its folder's default ACL, else the umask.
        if (m_unnamed)
            return true;
        std::string inherited;
        if (KV_FileAcl::Read(m_folder, KV_FileAcl::kDefault, inherited) && KV_FileAcl::ForNewFile(inherited))
            return Changed(::fsetxattr(m_temporary, KV_FileAcl::kAccess, inherited.data(), inherited.size(), 0));
        return Changed(::fchmod(m_temporary, 0666 & ~CurrentUmask()));
    }
    // Only what the old file's owner may do, and no one else anything, while
    // the owner and group change: a new owner or group would get what the
    // owner-only bits give. The owner may still read it, so that a later
    // start can sweep what a kill here leaves.
    if (!Changed(::fchmod(m_temporary, was.st_mode & (S_IRUSR | S_IWUSR))))
        return false;
    KeepOwner(m_temporary, was);
    struct stat mine;
    if (::fstat(m_temporary, &mine) != 0)
        return false;
    // A set-ID bit would give whoever runs the file its new owner's rights.
    mode_t mode = was.st_mode & 01777;
    // A group not given gets no more than the others, as editors keep it:
    // the group we could give may hold people the old one did not.
    const bool groupGiven = mine.st_gid == was.st_gid;
    if (!groupGiven)
        mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | ((mode & S_IRWXO) << 3);
    std::string access;
    if (KV_FileAcl::ReadAccess(m_folder, m_name, old, was, access))
    {
        if (!groupGiven)
            KV_FileAcl::GroupAsOthers(access);
        // The ACL sets the permission bits with it, the mask as the group's;
        // the mode after adds only what lies beyond them.
        if (!Changed(::fsetxattr(m_temporary, KV_FileAcl::kAccess, access.data(), access.size(), 0))
            || ::fstat(m_temporary, &mine) != 0)
            return false;
        return (mode & ~static_cast<mode_t>(0777)) == 0
               || Changed(::fchmod(m_temporary, (mine.st_mode & 0777) | (mode & ~static_cast<mode_t>(0777))));
    }
    if (errno != ENODATA && errno != EOPNOTSUPP)
        return false;
    // Nothing the folder's default ACL gave the new file stays.
    if (::fremovexattr(m_temporary, KV_FileAcl::kAccess) != 0)
    {
        if (errno != ENODATA && errno != EOPNOTSUPP)
            return false;
    }
    else
        Reached(Stage::PermissionsChanged);
    return Changed(::fchmod(m_temporary, mode));
}

void KV_SaveTarget::Named(const std::string& name)
{
    m_temporaryName = name;
    m_temporaryPath = m_path.substr(0, m_path.size() - m_name.size()) + name;
    m_record = std::make_unique<KV_TemporaryFileRecord>(m_folder, m_temporaryPath, m_temporary);
}

void KV_SaveTarget::Forget()
{
    // The record goes last: a kill before leaves a record of what is gone, which the next start drops.
    if (m_temporary >= 0)
        ::close(m_temporary);
    m_temporary = -1;
    m_unnamed = false;
    m_temporaryName.clear();
    m_temporaryPath.clear();
    m_record.reset();
}

bool KV_SaveTarget::PutInPlace()
{
    if (m_unnamed && m_temporaryName.empty())
    {
        // A link cannot replace a name: linked in under a hidden one first,
        // already with the permissions it ends with, then renamed. Recorded
        // before it is linked in, so that a save killed before the rename
        // leaves nothing a later start does not remove.
        const long longest = ::fpathconf(m_folder, _PC_NAME_MAX);
        const std::string unnamed = KV_File::DescriptorPath(m_temporary);
        for (int attempt = 0;; ++attempt)
        {
            if (attempt == 100)
            {
                errno = EEXIST;
                return false;
            }
            Named(Shortened(longest, m_name, RandomSuffix()));
            if (::linkat(AT_FDCWD, unnamed.c_str(), m_folder, m_temporaryName.c_str(), AT_SYMLINK_FOLLOW) == 0)
                break;
            const int error = errno;
            m_temporaryName.clear();
            m_temporaryPath.clear();
            m_record.reset();
            if (error != EEXIST)
            {
                errno = error;
                return false;
            }
        }
        Reached(Stage::LinkedIn);
    }
    if (::renameat(m_folder, m_temporaryName.c_str(), m_folder, m_name.c_str()) == 0)
        return true;
    // Someone else's file took the name in a sticky folder since the last look.
    const int error = errno;
    struct stat where;
    struct stat file;
    if (error == EPERM && ::fstat(m_folder, &where) == 0
        && ::fstatat(m_folder, m_name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0)
        m_reason = OthersFile(where, file, m_path);
    errno = error;
    return false;
}

bool KV_SaveTarget::Commit()
{
    if (m_temporary < 0)
    {
        errno = EBADF;
        return false;
    }
    m_kind.clear();
    m_reason.clear();
    // The last look: what has the name now decides whether the save may
    // replace it, and the permissions it passes on.
    Descriptor old(::openat(m_folder, m_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat now = {};
    struct stat where = {};
    bool ok = old.Get() >= 0 || errno == ENOENT;
    if (old.Get() >= 0)
    {
        ok = ::fstat(old.Get(), &now) == 0 && ::fstat(m_folder, &where) == 0;
        if (ok && S_ISLNK(now.st_mode) && m_links == Links::Replace)
            old.Reset(); // the link itself goes, as a new file's name
        else if (ok && !S_ISREG(now.st_mode))
        {
            m_kind = S_ISDIR(now.st_mode) ? std::string() : KindOf(now.st_mode);
            errno = S_ISDIR(now.st_mode) ? EISDIR : EINVAL;
            ok = false;
        }
        else if (ok && m_links == Links::Follow && !MayWrite(m_folder, m_name))
        {
            m_reason = "you may not write " + m_path;
            errno = EACCES;
            ok = false;
        }
        else if (ok)
        {
            m_reason = OthersFile(where, now, m_path);
            ok = m_reason.empty();
            if (!ok)
                errno = EPERM;
        }
    }
    ok = ok && GivePermissions(old.Get(), now);
    // On disk before it takes the old file's place: a crash then leaves one of the two whole.
    ok = ok && ::fsync(m_temporary) == 0;
    ok = ok && PutInPlace();
    if (!ok)
    {
        const int error = errno;
        Discard();
        errno = error;
        return false;
    }
    Forget();
    // The rename itself on disk; a folder held only to go through cannot be
    // synced, and the save holds without.
    (void)::fsync(m_folder);
    return true;
}

void KV_SaveTarget::Discard()
{
    if (m_temporary < 0)
        return;
    // Only our own file goes: the name may have been taken over since. An
    // unnamed one goes with its descriptor.
    struct stat mine;
    struct stat named;
    if (!m_temporaryName.empty() && ::fstat(m_temporary, &mine) == 0
        && ::fstatat(m_folder, m_temporaryName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && mine.st_dev == named.st_dev
        && mine.st_ino == named.st_ino)
        ::unlinkat(m_folder, m_temporaryName.c_str(), 0);
    Forget();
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
    if (!m_reason.empty())
        return m_reason;
    return m_kind.empty() ? std::string(std::strerror(error)) : "it is " + m_kind + ", not a regular file";
}

std::string KV_SaveTarget::TemporaryName(const std::string& folder, const std::string& name, const std::string& suffix)
{
    return Shortened(::pathconf(folder.c_str(), _PC_NAME_MAX), name, suffix);
}

bool KV_SaveTarget::SetUnnamedTemporaries(bool allowed) { return unnamedTemporaries.exchange(allowed); }

KV_SaveTarget::StageHook KV_SaveTarget::SetStageHook(StageHook hook)
{
    std::lock_guard<std::mutex> lock(stageHookMutex);
    std::swap(StageHookSlot(), hook);
    return hook;
}

} // namespace Korvalith_internal
