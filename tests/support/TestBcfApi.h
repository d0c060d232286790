#pragma once

// A server connection whose address, user and API flavour the test decides; it sends nothing.
#include <string>

#include "KV_BcfApi.h"

namespace test_support {

class TestBcfApi : public Korvalith_internal::KV_BcfApi
{
public:
    TestBcfApi(Korvalith_internal::KV_IProjectManager* manager, bool extended, const std::wstring& server = L"",
               const std::wstring& user = L"")
        : KV_BcfApi(manager, L"token")
    {
        m_serverAddress = server;
        m_userIdentifier = user;
        m_configuration.SetUseKorvalithExtensions(extended);
    }
};

} // namespace test_support
