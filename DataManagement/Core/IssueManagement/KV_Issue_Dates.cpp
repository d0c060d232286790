/*
 * Gives an issue's creation, modification and due times as text or epoch values, and sets up the
 * folder on disk where the issue keeps its files. Text getters use the manager's timestamp format
 * mode and fall back to mode 1 without a manager, while the ISO getters always use mode 1. The
 * modified-on text is cached under a mutex and rebuilt when the time, mode, pattern or local zone
 * changes. The local folder is resolved lazily on the first GetLocalStoragePath call, unless
 * SetLocalStoragePath or RenameLocalStorage has already marked it initialized.
 */
#include "KV_Issue.h"

#include <ctime>

#include <sys/stat.h>

#include <boost/filesystem.hpp>

#include "FileHandler.h"
#include "KV_ArchiveFiles.h"
#include "KV_Exception.h"
#include "KV_HelperFunctions.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_TimeStampFormat.h"
#include "StringConversions.h"
#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

namespace {

// A folder the owner may read, write and enter already: what a loaded
// archive's topic folders are when the issues are made, so one stat does.
bool IsOwnedFolder(const std::wstring& folder)
{
    struct stat info;
    const std::string narrow = VARZO::StringConversions::WstringToString(folder);
    // An empty converted path counts as not owned, so stat never receives an empty string.
    return !narrow.empty() && ::stat(narrow.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           (info.st_mode & S_IRWXU) == S_IRWXU;
}

const std::uint64_t MICROSECONDS_PER_SECOND = 1000000;
const unsigned FORMAT_ISO_UTC = 1;

unsigned DisplayMode(const KV_ProjectManager* manager)
{
    return manager != nullptr ? manager->GetTimestampFormatMode() : FORMAT_ISO_UTC;
}

bool ToLocal(std::uint64_t seconds, std::tm& local)
{
    // localtime_r fills the caller's tm, so no buffer is shared between threads. False means the
    // value could not be converted.
    const std::time_t time = static_cast<std::time_t>(seconds);
    return localtime_r(&time, &local) != nullptr;
}

boost::filesystem::path ToPath(const std::wstring& text)
{
    return boost::filesystem::path(VARZO::StringConversions::WstringToString(text));
}
} // namespace

// ---------------------------------------------------------------- creation time

std::wstring KV_Issue::GetCreatedOn() const { return m_createdOn.GetValue(DisplayMode(GetProjectManager())); }
std::wstring KV_Issue::GetISOCreatedOn() const { return m_createdOn.GetValue(FORMAT_ISO_UTC); }
std::uint64_t KV_Issue::GetEpochCreatedOn() const { return m_createdOn.GetEpoch(); }
std::uint64_t KV_Issue::GetEpochMicroSecCreatedOn() const { return m_createdOn.GetEpochMicroSec(); }
void KV_Issue::SetCreatedOn(const std::wstring& text) { m_createdOn.Set(text); }
void KV_Issue::SetEpochCreatedOn(std::uint64_t seconds) { m_createdOn.SetEpoch(seconds); }

// ---------------------------------------------------------------- modification time

std::wstring KV_Issue::GetModifiedOn() const
{
    const unsigned mode = DisplayMode(GetProjectManager());
    // User patterns (modes 6 and 7) come from the format handed down.
    const KV_TimeStampFormat* format = mode == 6 || mode == 7 ? m_modifiedOn.GetTimestampFormat() : nullptr;
    const std::wstring pattern = format != nullptr ? format->GetTimestampFormatString() : std::wstring();
    const std::uint64_t value = m_modifiedOn.GetEpochMicroSec();
    // The cache is a member written from a const getter, so the lock keeps concurrent readers from
    // mixing its fields.
    std::lock_guard<std::mutex> lock(m_modifiedOnTextMutex);
    // The zone that tzset read last: local texts change with it.
    DisplayedTime& shown = m_modifiedOnText;
    if (!shown.known || shown.value != value || shown.mode != mode || shown.pattern != pattern
        || shown.zoneOffset != timezone || shown.zoneDaylight != daylight || shown.zoneNames[0] != tzname[0]
        || shown.zoneNames[1] != tzname[1])
    {
        // known is cleared before GetValue, so if formatting throws, the half-written entry is not
        // trusted and the next call formats again.
        shown.known = false;
        shown.text = m_modifiedOn.GetValue(mode);
        shown.value = value;
        shown.mode = mode;
        shown.pattern = pattern;
        shown.zoneOffset = timezone;
        shown.zoneDaylight = daylight;
        shown.zoneNames[0] = tzname[0];
        shown.zoneNames[1] = tzname[1];
        shown.known = true;
    }
    return shown.text;
}
std::wstring KV_Issue::GetISOModifiedOn() const { return m_modifiedOn.GetValue(FORMAT_ISO_UTC); }
std::uint64_t KV_Issue::GetEpochModifiedOn() const { return m_modifiedOn.GetEpoch(); }
std::uint64_t KV_Issue::GetEpochMicroSecModifiedOn() const { return m_modifiedOn.GetEpochMicroSec(); }

void KV_Issue::SetModifiedOn(const std::wstring& text)
{
    TryOperationAllowed(KV_Operation::IssueSetModifiedDate);
    m_modifiedOn.Set(text);
}

void KV_Issue::SetEpochModifiedOn(std::uint64_t seconds)
{
    TryOperationAllowed(KV_Operation::IssueSetModifiedDate);
    m_modifiedOn.SetEpoch(seconds);
}

// ---------------------------------------------------------------- due date

std::wstring KV_Issue::GetDeadline() const { return m_deadline.GetValue(DisplayMode(GetProjectManager())); }
std::wstring KV_Issue::GetISODeadline() const { return m_deadline.GetValue(FORMAT_ISO_UTC); }
std::uint64_t KV_Issue::GetEpochDeadline() const { return m_deadline.GetEpoch(); }
std::uint64_t KV_Issue::GetEpochMicroSecDeadline() const { return m_deadline.GetEpochMicroSec(); }

std::uint64_t KV_Issue::ApplyDeadlineRule(std::uint64_t seconds) const
{
    // 0 means no deadline and is kept as it is. So is any value in operating modes other than
    // OfflineFile and Online.
    if (seconds == 0)
        return seconds;
    const KV_OperatingMode mode = m_project->GetOperatingMode();
    if (mode != KV_OperatingMode::OfflineFile && mode != KV_OperatingMode::Online)
        return seconds;
    std::tm local{};
    if (!ToLocal(seconds, local))
        return seconds;
    // Keeps the local date and moves the time to 10:00:00, so a deadline at 23:30 local time
    // becomes 10:00 of the same local day. If mktime fails, the given value is kept.
    local.tm_hour = 10;
    local.tm_min = 0;
    local.tm_sec = 0;
    // 10:00 as the clock shows it that day, also on days the clock changes.
    local.tm_isdst = -1;
    const std::time_t moved = std::mktime(&local);
    return moved == static_cast<std::time_t>(-1) ? seconds : static_cast<std::uint64_t>(moved);
}

// The public setters apply the 10:00 rule; the Internal ones store the parsed value unchanged.
void KV_Issue::SetEpochDeadline(std::uint64_t seconds) { SetEpochDeadlineInternal(ApplyDeadlineRule(seconds)); }

void KV_Issue::SetDeadline(const std::wstring& text)
{
    KV_TimeStamp parsed;
    parsed.Set(text);
    SetEpochDeadline(parsed.GetEpoch());
}

void KV_Issue::SetDeadlineInternal(const std::wstring& text)
{
    KV_TimeStamp parsed;
    parsed.Set(text);
    SetEpochDeadlineInternal(parsed.GetEpoch());
}

void KV_Issue::SetEpochDeadlineInternal(std::uint64_t seconds) { m_deadline.SetEpoch(seconds); }

unsigned KV_Issue::GetDeadlineStatus() const
{
    std::uint64_t seconds = GetEpochDeadline();
    // Values up to 9 count as no deadline, and the issue then falls back to its milestone's
    // deadline. If that is also below 10, the status is 0.
    if (seconds <= 9)
    {
        seconds = m_project->GetEpochMilestoneDeadlineByIndex(GetMilestone());
        if (seconds < 10)
            return 0;
    }
    std::tm due{};
    std::tm today{};
    // A failed conversion of either time also gives 0.
    if (!ToLocal(seconds, due) || !ToLocal(static_cast<std::uint64_t>(std::time(nullptr)), today))
        return 0;
    // Only local calendar days are compared: a due date on a later day gives 1, and today or any
    // earlier day gives 3, whatever the hour.
    const bool later = due.tm_year > today.tm_year || (due.tm_year == today.tm_year && due.tm_yday > today.tm_yday);
    return later ? 1 : 3;
}

// ---------------------------------------------------------------- local storage

std::wstring KV_Issue::StorageFolderForGuid() const
{
    boost::filesystem::path folder = ToPath(m_project->GetLocalStoragePath());
    // An issue with an empty GUID gets the project's folder itself.
    if (!GetGuid().empty())
        folder /= VARZO::StringConversions::WstringToString(GetGuid());
    // absolute() asks for the working directory even when the path needs none.
    return VARZO::StringConversions::StringToWstring(
        (folder.is_absolute() ? folder : boost::filesystem::absolute(folder)).string());
}

void KV_Issue::InitializeLocalStorage()
{
    if (m_project->IsLocalStorageEnabled())
    {
        // Without a project folder the issue's folder would land in the working directory.
        const std::wstring folder =
            m_project->GetLocalStoragePath().empty() ? std::wstring() : StorageFolderForGuid();
        // The existing folder is checked first. Only a folder that is missing or lacks owner
        // permissions goes to EnsureFolderExistsWithReadWritePermissionsForAll. If neither
        // succeeds, storage for this issue is switched off and the path stays as it was.
        if (!folder.empty() && (IsOwnedFolder(folder) || EnsureFolderExistsWithReadWritePermissionsForAll(folder)))
            m_localStoragePath = folder;
        else
            m_localStorageEnabled = false;
    }
    // This is set even when the project has storage off, so GetLocalStoragePath runs the setup at
    // most once.
    m_localStorageInitialized = true;
}

std::wstring KV_Issue::GetLocalStoragePath()
{
    if (!m_localStorageInitialized)
        InitializeLocalStorage();
    return m_localStoragePath;
}

void KV_Issue::SetLocalStoragePath(const std::wstring& path)
{
    const KV_ProjectManager* manager = GetProjectManager();
    if (manager == nullptr || !manager->IsBcfImportExportMode())
        throw KV_Exception(KV_ErrorCode::OperationDenied, L"It is only allowed to set the local storage path of an issue on a BCF import project.",
                           0);
    // Taken as given: folder names differ by case on this file system.
    if (FileHandler::Directory_CheckIfExists(ToPath(path)))
        m_localStoragePath = path;
    else
        m_localStorageEnabled = false;
    m_localStorageInitialized = true;
}

void KV_Issue::RenameLocalStorage()
{
    if (m_project->IsLocalStorageEnabled() && !m_project->GetLocalStoragePath().empty())
    {
        const std::wstring target = StorageFolderForGuid();
        boost::system::error_code error;
        // The error_code overload reports failure instead of throwing. On failure the old path and
        // the archive entries stay as they were.
        boost::filesystem::rename(ToPath(m_localStoragePath), ToPath(target), error);
        if (!error)
        {
            // Pictures still in the archive the issue was loaded from move along.
            KV_ArchiveFiles::Shared().MoveFolder(ToPath(m_localStoragePath).string(), ToPath(target).string());
            m_localStoragePath = target;
        }
    }
    m_localStorageInitialized = true;
}

bool KV_Issue::IsLocalStorageEnabled() const { return m_localStorageEnabled; }
void KV_Issue::DisableLocalStorage() { m_localStorageEnabled = false; }

} // namespace Korvalith_internal
