/*
 * Sets up a ServiceManager whose service factory makes real KV_BcfApi clients, after trusting the
 * test CA and putting a client secret in the environment. Connect signs in to a LoopbackBcfServer
 * with a newly issued refresh token. The destructor drops the manager before clearing the factory.
 */
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "support/FakeBcfService.h"
#include "support/LoopbackBcfServer.h"
#include "support/TestCa.h"
#include "KV_BcfApi.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "StringConversions.h"

namespace test_support {

// A project manager that makes real REST clients; the loopback servers are trusted.
struct RealClientWorld
{
    RealClientWorld()
    {
        TestCa::Trust();
        // The final 1 overwrites any value already set; the destructor does not unset it, so it
        // stays set afterwards.
        setenv("TOPIQA_CLIENT_SECRET", "loopback-secret", 1);
        Korvalith_internal::KV_ProjectManager::SetServiceFactory([](Korvalith_internal::KV_ProjectManager* owner,
                                                                    const std::wstring& token) {
            // Each client gets the requesting manager and its token; the cast gives the lambda the
            // interface as its single return type.
            return static_cast<Korvalith_internal::KV_IBcfService*>(new Korvalith_internal::KV_BcfApi(owner, token));
        });
        manager->SetActiveUser(L"user-1", L"");
    }
    ~RealClientWorld()
    {
        // The manager goes first, while the factory is still installed; clearing the factory
        // afterwards stops later tests from getting real clients.
        manager.reset();
        Korvalith_internal::KV_ProjectManager::SetServiceFactory(nullptr);
    }
    RealClientWorld(const RealClientWorld&) = delete;
    RealClientWorld& operator=(const RealClientWorld&) = delete;

    // Connects to the server with a refresh token its identity provider issued.
    void Connect(LoopbackBcfServer& server)
    {
        manager->Connect(server.ServerText(),
                         VARZO::StringConversions::StringToWstring(server.Identity().AddRefreshToken()), false);
    }

    Korvalith_internal::KV_Project* Active() const
    {
        return static_cast<Korvalith_internal::KV_Project*>(manager->GetActiveProject());
    }

    std::unique_ptr<ServiceManager> manager = std::make_unique<ServiceManager>();
};

} // namespace test_support
