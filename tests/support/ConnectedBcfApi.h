#pragma once

// A connection that went through discovery and login on a loopback data
// server of the chosen shape, with the project manager the test decides.
#include <gtest/gtest.h>

#include <string>

#include "FakeProjectManager.h"
#include "KV_BcfApi.h"
#include "LoopbackBcfServer.h"

namespace test_support {

struct ConnectedBcfApi
{
    // The connection with its configuration open to the test.
    class Api : public Korvalith_internal::KV_BcfApi
    {
    public:
        using KV_BcfApi::KV_BcfApi;
        Korvalith_internal::KV_BcfServiceConfiguration& Configuration() { return m_configuration; }
    };

    explicit ConnectedBcfApi(LoopbackBcfServer::Shape shape,
                             Korvalith_internal::KV_IProjectManager* owner = nullptr)
        : data(shape), api(owner != nullptr ? owner : &fakeManager, L"token")
    {
        connected = data.Connect(api);
    }

    // The full address of a path below the version root.
    std::string Url(const std::string& path) const { return data.Server().Root() + data.VersionRoot() + path; }

    LoopbackBcfServer data;
    FakeProjectManager fakeManager;
    Api api;
    bool connected = false;
};

} // namespace test_support
