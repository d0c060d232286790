/*
 * Runs the add-on update check. It marks the project manager as checking and asks an admin service
 * built from the token for the newest version. It then parses the answer held on the task as XML
 * and stores the download location and a newer-or-not status back on the manager.
 */
#include "KV_TaskGetAvailableVersionInfo.h"

#include <memory>

#include <pugixml.hpp>

#include "KV_Exception.h"
#include "KV_HelperFunctions.h"
#include "KV_IAdminService.h"
#include "KV_ProjectManager.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

// The text of a top-level element, empty when it is missing.
std::wstring TopLevelText(const pugi::xml_document& document, const char* name)
{
    // A missing element yields a null pugixml node whose child_value is an empty string, so an
    // absent field reads as empty text.
    return VARZO::StringConversions::StringToWstring(document.child(name).child_value());
}

} // namespace

KV_TaskGetAvailableVersionInfo::KV_TaskGetAvailableVersionInfo(KV_TaskPriority priority,
                                                               const std::wstring& fullClientToken,
                                                               KV_ProjectManager* manager)
    : KV_Task(priority), m_token(fullClientToken), m_manager(manager)
{
}

void KV_TaskGetAvailableVersionInfo::SetAvailableVersionInfo(const std::wstring& answer)
{
    m_answer = answer;
}

void KV_TaskGetAvailableVersionInfo::Execute()
{
    m_manager->SetVersionCheckStatus(KV_VersionCheckStatus::Checking);
    SetState(KV_TaskState::Running);
    try
    {
        // The service is handed this task, and the answer is read from m_answer afterwards. If no
        // service is created, whatever m_answer already holds is parsed.
        if (std::unique_ptr<KV_IAdminService> service = m_manager->CreateAdminService(m_token))
            service->GetAvailableVersionInfo(this);

        const std::string text = VARZO::StringConversions::WstringToString(m_answer);
        pugi::xml_document document;
        // The document is cleared after a failed parse, so both lookups below return empty text.
        if (!document.load_buffer(text.data(), text.size()))
            document.reset();
        const std::wstring version = TopLevelText(document, "Version");
        m_manager->SetAddOnDownloadUrl(TopLevelText(document, "Location"));

        VersionInfo available;
        VersionInfo installed;
        // Reports a newer version only when both version strings parse and the available one
        // compares higher.
        const bool newer = GetVersionDetails(version, available)
                           && GetVersionDetails(m_manager->GetVersionText(), installed)
                           && CheckVersion(available, installed) == VersionHigher;
        m_manager->SetVersionCheckStatus(newer ? KV_VersionCheckStatus::NewerVersionAvailable
                                               : KV_VersionCheckStatus::NoNewerVersion);
        SetResult(true);
    }
    catch (const KV_Exception&)
    {
        // The status stays at Checking, as set at the start. Other exception types propagate from
        // here without reaching Finished.
        SetResult(false);
    }
    SetState(KV_TaskState::Finished);
}

} // namespace Korvalith_internal
