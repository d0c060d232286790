/*
 * Reads the add-on's stored proxy settings, applies them to the project manager, and tests a
 * proposed proxy against the issue service. GetProxySettings returns default-constructed settings
 * when the proxy is disabled. ApplyProxySettings always clears the manager's proxy first, then
 * forces the stored one only when it is enabled. TestProxy builds a separate client, so trying out
 * a proxy leaves the manager's own connection settings untouched.
 */
#include "Main.h"

#include "CData.h"
#include "KV_BcfApi.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_ProjectManager.h"
#include "TypeConv.h"

#include <cstdlib>

using Korvalith_internal::KV_BcfApi;
using Korvalith_internal::KV_Exception;
using Korvalith_internal::KV_Helper;
using Korvalith_internal::KV_ProjectManager;

Main::ProxySettings Main::GetProxySettings()
{
    CData::GetSettings();
    ProxySettings proxy;
    // When the proxy is disabled, the default-constructed settings are returned whatever values
    // are stored.
    if (!CData::GetProxyEnabled())
        return proxy;
    proxy.host = TypeConv::UniString2Wstring(CData::GetProxyService());
    // atoi yields 0 for a port text that is not a number, for example "abc" becomes port 0.
    proxy.port = static_cast<unsigned>(std::atoi(TypeConv::String2Ansi(CData::GetProxyPort()).c_str()));
    proxy.user = TypeConv::UniString2Wstring(CData::GetProxyLoginName());
    proxy.password = TypeConv::UniString2Wstring(CData::GetProxyPassword());
    return proxy;
}

void Main::ApplyProxySettings()
{
    KV_ProjectManager* manager = GetProjectManager();
    if (!manager)
        return;
    // Clearing first means that switching the proxy off takes effect: when it is disabled nothing
    // is forced afterwards.
    manager->ClearProxy();
    const ProxySettings proxy = GetProxySettings();
    if (CData::GetProxyEnabled())
        manager->ForceProxy(proxy.host, proxy.port, proxy.user, proxy.password);
}

Korvalith_internal::KV_TestConnectResult Main::TestProxy(const std::wstring& address, unsigned port,
                                                         const std::wstring& user, const std::wstring& password)
{
    try {
        KV_ProjectManager* manager = GetProjectManager();
        // A client of its own, so the test never touches the manager's connection.
        KV_BcfApi client(manager, manager->GetFullClientToken());
        const std::wstring host = KV_Helper::RemoveExcessWhiteSpace(address);
        // A blank address, after trimming, turns the proxy off for this client through the last
        // argument.
        client.SetProxy(host, port, KV_Helper::RemoveExcessWhiteSpace(user), password, !host.empty());
        const std::wstring service = TypeConv::UniString2Wstring(GetIssueServiceAddress());
        return client.TestConnect(KV_Helper::RemoveExcessWhiteSpace(service));
    } catch (const KV_Exception&) {
        // Any library exception, including one raised while building the client, is reported as a
        // failed test rather than propagated.
        return Korvalith_internal::KV_TestConnectResult::TestFailed;
    }
}
