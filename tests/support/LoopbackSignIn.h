#pragma once

// Signing a project manager in to the loopback BCF server as its sample user.
#include "KV_ProjectManager.h"
#include "StringConversions.h"

#include "support/EnvironmentGuard.h"
#include "support/LoopbackBcfServer.h"
#include "support/TestCa.h"

namespace test_support {

// Makes the requests of this test trust the loopback servers and sign in with their client secret.
inline void TrustLoopbackServer(EnvironmentGuard& environment)
{
    TestCa::Trust();
    environment.Set("TOPIQA_CLIENT_SECRET", LoopbackBcfServer::ClientSecret());
}

// Drops the manager's project and connects it, as user-1 with a fresh refresh token, to the server's first project.
inline void ConnectFirstProject(Korvalith_internal::KV_ProjectManager& manager, LoopbackBcfServer& server)
{
    manager.Discard();
    manager.SetActiveUser(L"user-1", L"");
    manager.Connect(server.ServerText(), VARZO::StringConversions::StringToWstring(server.Identity().AddRefreshToken()),
                    false);
    manager.SelectProjectByIndex(0);
}

} // namespace test_support
