#include "Main.h"

#include "DroppedException.h"
#include "CData.h"
#include "KV_BcfApi.h"
#include "KV_ProjectManager.h"
#include "KV_RestConstants.h"
#include "ProcessRunner.h"
#include "TypeConv.h"
#include "KV_WebService.h"
#include "WebSite.h"

#include <boost/filesystem.hpp>

using Korvalith_internal::KV_ProjectManager;

namespace {

const char* const opener = "/usr/bin/xdg-open";
const char* const issueService = "bcf.korvalith.com";
const char* const issueServiceSetting = "TOPIQA_ISSUE_SERVER";
// The project manager was made (or taken) through GetProjectManager.
bool projectManagerMade = false;

bool IsWebAddress(const GS::UniString& target)
{
    const GS::UniString lower = target.ToLowerCase();
    return lower.BeginsWith("http://") || lower.BeginsWith("https://");
}

bool IsExistingFile(const GS::UniString& target)
{
    const std::string path = target.ToUtf8();
    boost::system::error_code error;
    return !path.empty() && path[0] == '/' && boost::filesystem::exists(path, error);
}

} // namespace

const wchar_t* const Main::PRODUCT_TOKEN = L"6F1C2B7E-3A94-4D5B-8E20-9C7A1D4F5B38";
const wchar_t* const Main::CLIENT_VERSION = L"7.0.5.0";
const wchar_t* const Main::CLIENT_TAG = L"AC";

KV_ProjectManager* Main::GetProjectManager()
{
    // The data model cannot name the server layer: the add-on hands it the
    // clients it connects with, for each manager of its own, since the hook is
    // the library's process-wide state and outlives an add-on session.
    if (!projectManagerMade)
        KV_ProjectManager::SetServiceFactory(
            [](KV_ProjectManager* manager, const std::wstring& token) -> Korvalith_internal::KV_IBcfService* {
                return new Korvalith_internal::KV_BcfApi(manager, token);
            });
    KV_ProjectManager* manager = KV_ProjectManager::GetInstance(PRODUCT_TOKEN, CLIENT_VERSION, CLIENT_TAG);
    projectManagerMade = manager != nullptr;
    // Per manager, as a new one starts without; the check runs and ends inside
    // one call on this thread, so setting it here never meets a running check.
    if (manager)
        manager->SetAdminServiceFactory(Korvalith_internal::KV_WebService::Factory());
    return manager;
}

void Main::ReleaseProjectManager()
{
    if (!projectManagerMade)
        return;
    projectManagerMade = false;
    try
    {
        delete KV_ProjectManager::GetInstance();
    }
    catch (...)
    {
        // GetInstance throws when there is no manager: already gone, nothing to do.
    }
}

GS::UniString Main::GetIssueServiceAddress()
{
    const std::string setting = Korvalith_internal::ReadSetting(issueServiceSetting);
    return GS::UniString(setting.empty() ? std::string(issueService) : setting);
}

void Main::ShowHelp()
{
    CData::GetSettings();
    ShellOpen(GS::UniString(WebSite::Address) + CData::GetUrlLanguage() + "/support", std::wstring());
}

void Main::ShowHelpOnlineOffline()
{
    ShowHelp();
}

bool Main::ShellOpen(const GS::UniString& target, const std::wstring& arguments)
{
    // The target is one argument of the opener, never shell text, so quotes
    // and substitutions in it stay plain characters.
    try {
        if (!arguments.empty())
            return false;
        if (!IsWebAddress(target) && !IsExistingFile(target))
            return false;
        return Host::ProcessRunner::Current().Run(opener, {target.ToUtf8()}) == 0;
    } catch (...) {
        LogDroppedException("Main::ShellOpen");
        return false;
    }
}

void Main::StartUrl(const std::wstring& url)
{
    std::wstring address = url;
    if (address.compare(0, 7, L"http://") != 0 && address.compare(0, 8, L"https://") != 0)
        address = L"http://" + address;
    ShellOpen(TypeConv::Wstring2UniString(address), std::wstring());
}

GS::UniString Main::GetCopyRightString()
{
    return GS::UniString(u"\u00a9 2016-2021 Varzo B.V.");
}
