#pragma once

#include <functional>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace Korvalith_internal {

class KV_TemporaryFileRecord;

// Where a save puts the file a user named, and how: the file is found once
// and its folder held open, and everything after goes through that folder. A
// new file is written there through its own descriptor, unnamed until it is
// complete (or, where the file system cannot, under a hidden name only its
// owner may open), then given its permissions and renamed over the target, so
// a folder moved or swapped for a link meanwhile changes nothing the save
// does, and no one sees the file before it has the access it ends with. Only
// a regular file is ever replaced. While the temporary file has a name, a
// record names it (KV_TemporaryFileRecord, where a record folder is set), so
// that the next start removes it after a kill.
class KV_SaveTarget
{
public:
    // What keeps a save from its target (Open's result).
    enum class Refusal
    {
        None,
        Target, // the path names nothing a save may replace: a folder, a device, a link not followed...
        Folder  // the folder the file would be in cannot be reached
    };

    // The permissions the saved file gets.
    enum class Mode
    {
        // A new file as open(0666) makes one (the umask, or the folder's
        // default ACL); a replaced file keeps its permission bits (never a
        // set-ID bit) and its access ACL, as the last look before the rename
        // finds them, and its owner and group where this process may give
        // them. A group not given gets no more than the others.
        LikeOpen,
        // Read and write for the owner only, whatever was there.
        OwnerOnly
    };

    // Whether a link at the path's end leads the save to its file (a user's
    // choice of file, replaced only where this process may write it) or is
    // replaced itself, never followed (a file of ours).
    enum class Links
    {
        Follow,
        Replace
    };

    explicit KV_SaveTarget(Mode mode = Mode::LikeOpen, Links links = Links::Follow);
    // Removes a temporary file not renamed and lets the folder go.
    ~KV_SaveTarget();
    KV_SaveTarget(const KV_SaveTarget&) = delete;
    KV_SaveTarget& operator=(const KV_SaveTarget&) = delete;

    // Finds the file a save to path (UTF-8, relative to the working folder)
    // replaces or makes and holds its folder open. Links are followed, at
    // the path's end and on the way, chains included, and a dangling one
    // means the file where it leads; but in a folder that others than its
    // owner may write (group- or world-writable, sticky or not) only a link
    // of ours or of the folder's owner is followed. False, with Error() (an
    // errno value) and Refused(), for a folder or a path that ends in one
    // ("dir/", ".", ".."; EISDIR), anything else that is not a regular file
    // (EINVAL; Describe tells what it is), a link not followed or a user's
    // file this process may not write (EACCES), another user's file in a
    // sticky folder, which the kernel lets only its owner, the folder's owner
    // or a process with CAP_FOWNER replace (EPERM), too many links (ELOOP), a
    // name longer than its folder takes (ENAMETOOLONG), or a folder on the
    // way that cannot be opened.
    bool Open(const std::string& path);

    // Makes the temporary file in the folder: unnamed where the file system
    // can, else a new, hidden name beginning with the target's that only its
    // owner may open. Its descriptor, which this object owns; -1 with errno.
    // One at a time.
    int MakeTemporary();
    // Looks at the target a last time, gives the temporary file its
    // permissions from that look, puts it on disk, renames it over the target
    // (which must still be a regular file this process may write and replace,
    // or none) and puts the folder on disk. False with errno; the temporary
    // file is removed then.
    bool Commit();
    // Removes the temporary file when there is one.
    void Discard();
    // Replaces the file at path by size bytes of data, all the steps above in
    // one; false with errno set (and Refused, Reason as after Open).
    bool Replace(const std::string& path, const char* data, std::size_t size);

    // Why Open failed, or 0.
    int Error() const { return m_error; }
    Refusal Refused() const { return m_refused; }
    // What the path named when Open refused it as no regular file ("a named
    // pipe", "a socket", ...); empty otherwise.
    const std::string& Describe() const { return m_kind; }
    // Why Open or Commit failed with error, in words: "it is a named pipe, not
    // a regular file" where Describe tells, "you may not write <file>",
    // "<file> belongs to another user, and in this folder only a file's owner
    // may replace it", a link not followed or a name too long said as such,
    // the system's text otherwise.
    std::string Reason(int error) const;
    // The file's absolute path as found (for records and messages) and its name in the folder.
    const std::string& Path() const { return m_path; }
    const std::string& Name() const { return m_name; }
    // The temporary file's path as found; empty without one or while it is unnamed.
    const std::string& TemporaryPath() const { return m_temporaryPath; }
    // Whether a file was there when Open found it.
    bool Exists() const { return m_exists; }

    // A hidden name in folder for a file written before it takes name's place:
    // "." + name + suffix, the name shortened (never within a UTF-8 character)
    // so the whole fits the folder's longest name.
    static std::string TemporaryName(const std::string& folder, const std::string& name, const std::string& suffix);

    // Whether temporary files may be unnamed (the start: true); false makes
    // every one named, as on a file system without unnamed files. Returns the
    // setting it replaces.
    static bool SetUnnamedTemporaries(bool allowed);

    // Where a save stops for a test: after each step that changes the
    // temporary file's permissions, and between an unnamed file's link-in
    // and the rename.
    enum class Stage
    {
        PermissionsChanged,
        LinkedIn
    };
    using StageHook = std::function<void(Stage stage)>;
    // Sets the hook (none: an empty one); returns the one before.
    static StageHook SetStageHook(StageHook hook);

private:
    bool Fail(int error, Refusal refusal, std::string reason = std::string());
    // Gives the temporary file its owner, group, mode and ACL: from the old
    // file (open only to point at it, as was), or for a new one (old -1).
    // No step grants what neither the owner-only start nor the end grants.
    bool GivePermissions(int old, const struct stat& was);
    // Renames the temporary file over the target, an unnamed one linked in
    // (and recorded) first.
    bool PutInPlace();
    // Names the temporary file name, recorded from now on.
    void Named(const std::string& name);
    // Lets the temporary file go: its descriptor, name and record.
    void Forget();

    Mode m_mode;
    Links m_links;
    int m_folder = -1;
    int m_temporary = -1;
    int m_error = 0;
    Refusal m_refused = Refusal::None;
    std::string m_kind;
    std::string m_reason;
    std::string m_path;
    std::string m_name;
    std::string m_temporaryName;
    std::string m_temporaryPath;
    bool m_exists = false;
    bool m_unnamed = false;
    std::unique_ptr<KV_TemporaryFileRecord> m_record;
};

} // namespace Korvalith_internal
