// The thin overloads of Zip_Unzip; the work lies in its pieces:
// Zip_UnzipReading, Zip_UnzipWriting, Zip_UnzipParallelDeflate,
// Zip_UnzipPreparedPictures and Zip_UnzipBufferedTarget.
#include "Zip_Unzip.h"

bool Zip_Unzip::Zip(const std::wstring& zipFile, const std::wstring& folder)
{
    // The reason is discarded; callers get only the result.
    std::wstring error;
    return Zip(zipFile, folder, error);
}

bool Zip_Unzip::Unzip(const std::wstring& zipFile, const std::wstring& folder)
{
    std::wstring error;
    return Unzip(zipFile, folder, error);
}

bool Zip_Unzip::Unzip(const std::wstring& zipFile, const std::wstring& folder, std::wstring& error)
{
    // The default Limits allow 100000 entries, 8 GiB in total and 1 GiB kept in memory.
    return Unzip(zipFile, folder, error, Limits());
}

bool Zip_Unzip::Read(const std::wstring& zipFile, const std::wstring& folder, const KeepInMemory& keep,
                     std::vector<MemoryEntry>& entries, std::wstring& error)
{
    return Read(zipFile, folder, keep, entries, error, Limits());
}

bool Zip_Unzip::Read(const std::wstring& zipFile, const std::wstring& folder, const KeepInMemory& keep,
                     std::vector<MemoryEntry>& entries, std::wstring& error, const Limits& limits)
{
    // With a null keep function every file goes to disk; otherwise a file goes to memory when keep
    // accepts its name.
    const Place place = [&keep](const std::string& name) {
        return keep && keep(name) ? Placement::Memory : Placement::Disk;
    };
    return Read(zipFile, folder, place, entries, error, limits);
}

bool Zip_Unzip::Read(const std::wstring& zipFile, const std::wstring& folder, const Place& place,
                     std::vector<MemoryEntry>& entries, std::wstring& error)
{
    // Uses the same default Limits as the other overloads.
    return Read(zipFile, folder, place, entries, error, Limits());
}
