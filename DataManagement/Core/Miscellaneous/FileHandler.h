#pragma once

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

// Static file and folder operations. Wide paths are handed to the system as
// UTF-8. Failures are reported by the boolean results; nothing here throws
// for a file-system error.
class FileHandler
{
public:
    FileHandler() = delete;

    // Empties lines, then fills it with the file's text in pieces: each piece
    // ends after a line feed (which it keeps) or at 999 bytes. A piece never
    // ends inside a multi-byte character; such a character starts the next
    // piece. A piece that is not well-formed UTF-8 gives an empty element.
    // False when the file cannot be opened or read or is not a regular file
    // (opened without blocking, see KV_File::OpenForReading).
    static bool ReadUTF8File(const wchar_t* path, std::vector<std::wstring>& lines);

    // Writes the elements as UTF-8, one after the other with nothing between.
    // The file is replaced only once the new content is completely written,
    // as KV_SaveTarget replaces files: only a regular file this process may
    // write (a device, pipe or folder at the path fails), an existing file
    // keeps its permission bits but no set-ID bit, and its ACL, a new one
    // gets what open(0666) gives it, and a symbolic link keeps pointing at
    // its target, which gets the content. False when it cannot be written.
    static bool WriteUTF8File(const wchar_t* path, std::vector<std::wstring>& lines);

    // Reads the whole file into a buffer from the C heap (size + 1 bytes, the
    // last one zero; the caller frees it with free()). When the file cannot be
    // opened or is not a regular file (opened without blocking, see
    // KV_File::OpenForReading), false and the outputs stay untouched; when
    // reading falls short, false with *data null and *size 0.
    static bool ReadBinaryFile(std::wstring path, unsigned char** data, unsigned long* size);

    // As WriteUTF8File for size bytes of data.
    static bool WriteBinaryFile(std::wstring path, const unsigned char* data, unsigned long size);
    // Writes a new file into a scratch folder of our own (an archive being
    // packed): no replacement protection and no sync, which such a folder needs
    // neither of. False when the file cannot be created or written completely.
    static bool WriteScratchFile(std::wstring path, const unsigned char* data, unsigned long size);

    // Symbolic links are followed.
    static bool File_CheckIfExists(const boost::filesystem::path& path);
    static bool Directory_CheckIfExists(const boost::filesystem::path& path);

    // Creates this one folder; false when it already existed or on an error.
    static bool Directory_Create(const boost::filesystem::path& path);
    // Removes whatever is at the path with everything below it (a symbolic
    // link itself, not its target); false when nothing is there or on an error.
    static bool Directory_Remove(const boost::filesystem::path& path);
    // Removes every entry inside the folder and keeps the folder.
    static bool Directory_Clear(const boost::filesystem::path& path);

    // Append the bare names of the folders (symbolic links followed) or
    // regular files directly inside the folder; names are not sorted, and
    // names that are not valid UTF-8 are left out.
    static bool Directory_GetSubDirectories(const boost::filesystem::path& path, std::vector<std::wstring>* names);
    static bool Directory_GetAllFileNames(const boost::filesystem::path& path, std::vector<std::wstring>* names);
};
