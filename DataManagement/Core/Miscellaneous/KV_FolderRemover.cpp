#include "KV_FolderRemover.h"

#include <exception>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>

#include "Conversions.h"
#include "KV_LogBuffer.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace fs = boost::filesystem;

namespace {

// '+' is no character of a project folder name, which percent-encodes it.
const std::string asidePrefix = "deleting+";

void Log(const std::string& what, const std::string& path, const std::string& reason)
{
    KV_LogBuffer::GetInstance()->AppendLineProduction(std::vector<std::string>{"Folder removal:", what, path, reason});
}

} // namespace

KV_FolderRemover::KV_FolderRemover() = default;

KV_FolderRemover::~KV_FolderRemover() { Stop(); }

void KV_FolderRemover::Remove(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    if (trimmed.empty() || trimmed == "/")
        return;
    const fs::path folder(trimmed);
    boost::system::error_code error;
    if (!fs::exists(fs::symlink_status(folder, error)))
        return;

    fs::path aside;
    const fs::path parent = folder.parent_path();
    // A GUID is as good as unique; a name that is taken all the same gets another.
    for (int attempt = 0; attempt < 3 && aside.empty(); ++attempt)
    {
        const fs::path candidate =
            parent / (asidePrefix + VARZO::StringConversions::WstringToString(Conversions::CreateGuid()));
        boost::system::error_code taken;
        if (fs::exists(fs::symlink_status(candidate, taken)))
            continue;
        fs::rename(folder, candidate, error);
        if (error)
            break;
        aside = candidate;
    }
    if (aside.empty())
    {
        Log("cannot be moved aside, deleted in place:", trimmed, error.message());
        Delete(trimmed);
        return;
    }
    try
    {
        m_deletions.Run([this, target = aside.string()] { Delete(target); });
    }
    catch (const std::exception& e)
    {
        Log("cannot be queued, deleted here:", aside.string(), e.what());
        Delete(aside.string());
    }
}

void KV_FolderRemover::RemoveLeftAside(const std::string& parent)
{
    m_deletions.Run([this, parent] {
        std::vector<fs::path> found;
        boost::system::error_code error;
        for (fs::directory_iterator entry(parent, error), end; !error && entry != end; entry.increment(error))
            if (IsAsideName(entry->path().filename().string()))
                found.push_back(entry->path());
        for (const fs::path& aside : found)
            Delete(aside.string());
    });
}

void KV_FolderRemover::Wait() { m_deletions.Wait(); }

void KV_FolderRemover::Stop()
{
    m_stopping = true;
    try
    {
        m_deletions.Wait();
    }
    catch (const std::exception& e)
    {
        Log("a deletion failed:", std::string(), e.what());
    }
    m_stopping = false;
}

bool KV_FolderRemover::IsAsideName(const std::string& name)
{
    return name.compare(0, asidePrefix.size(), asidePrefix) == 0
           && Conversions::IsValidGuid(VARZO::StringConversions::StringToWstring(name.substr(asidePrefix.size())));
}

void KV_FolderRemover::Delete(const std::string& path) const
{
    // Depth first without recursion: a folder is listed once, then removed
    // once what was listed in it is gone.
    struct Entry
    {
        fs::path path;
        bool listed;
    };
    unsigned failures = 0;
    try
    {
        std::vector<Entry> pending{{fs::path(path), false}};
        while (!pending.empty() && !m_stopping)
        {
            boost::system::error_code error;
            if (pending.back().listed || !fs::is_directory(fs::symlink_status(pending.back().path, error)))
            {
                const fs::path done = std::move(pending.back().path);
                pending.pop_back();
                fs::remove(done, error);
                failures += error ? 1 : 0;
                continue;
            }
            pending.back().listed = true;
            const fs::path folder = pending.back().path;
            for (fs::directory_iterator entry(folder, error), end; !error && entry != end && !m_stopping;
                 entry.increment(error))
                pending.push_back({entry->path(), false});
            failures += error ? 1 : 0;
        }
    }
    catch (const std::exception& e)
    {
        Log("deletion ended early:", path, e.what());
    }
    if (failures != 0)
        Log("entries not deleted: " + std::to_string(failures), path, std::string());
}

} // namespace Korvalith_internal
