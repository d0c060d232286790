#pragma once

#include <string>

namespace Korvalith_internal {

// A record, in a folder of our own, of a temporary file being written beside
// a user's file (its path, device and inode, and its folder's own device and
// inode), so that a later run can delete
// the file when this one is killed before it renames or deletes it. While the
// record lives, the file and the record are locked (flock): the lock tells a
// later run that the file is still being written.
class KV_TemporaryFileRecord
{
public:
    // Locks the file open on descriptor and records it in the record folder
    // as path (absolute), its name in the folder open on folder, which it
    // has already or is about to get (a file linked in only after it is
    // recorded). Without a record folder, or when the record cannot be made
    // (logged), records nothing; the writing goes on either way.
    KV_TemporaryFileRecord(int folder, const std::string& path, int descriptor);
    // Drops the record and the locks (the file is the writer's to rename or delete).
    ~KV_TemporaryFileRecord();
    KV_TemporaryFileRecord(const KV_TemporaryFileRecord&) = delete;
    KV_TemporaryFileRecord& operator=(const KV_TemporaryFileRecord&) = delete;

    // Sets where records go; empty (the start) keeps none.
    static void SetFolder(const std::string& folder);
    // The folder records go to; empty when none is set.
    static std::string Folder();
    // Empties the folder setting when it still is that folder.
    static void ForgetFolder(const std::string& folder);

    // For each record in the folder (a real folder of this user's, no link)
    // that no process holds: deletes the recorded file when it still is that
    // file (same device and inode, a regular file of one name) and no process
    // holds its lock, and drops the record. Whatever is not that file stays.
    // While the file's path leads to no folder or to another than the one
    // recorded (a volume that is away), a record whose file is not found
    // stays for a later start. A record of the older format (no folder) counts
    // its folder away while it lies on another device than the file did.
    static void RemoveLeftovers(const std::string& folder);

    // Whether a name is one a record is kept under.
    static bool IsRecordName(const std::string& name);

private:
    int m_fileLock = -1;
    int m_record = -1;
    std::string m_recordPath;
};

} // namespace Korvalith_internal
