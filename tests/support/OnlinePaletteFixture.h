#pragma once

// The palette of PaletteFixture against the loopback BCF server (extended
// shape, sample data), its test authority trusted and its client secret set.
// The tear-down drops the project; PaletteFixture's puts the add-on's state back.
#include "DlgMain.h"
#include "KV_ProjectManager.h"
#include "Main.h"

#include "support/LoopbackBcfServer.h"
#include "support/LoopbackSignIn.h"
#include "support/PaletteFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace test_support {

class OnlinePaletteFixture : public PaletteFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PaletteFixture::SetUp());
        TrustLoopbackServer(environment);
        server = std::make_unique<LoopbackBcfServer>(LoopbackBcfServer::Shape::Extended);
        server->InstallSampleData();
    }
    void TearDown() override
    {
        Main::GetProjectManager()->Discard();
        PaletteFixture::TearDown();
    }

    // The palette's manager on the server's first project; the manager.
    Korvalith_internal::KV_ProjectManager* ConnectProject()
    {
        Korvalith_internal::KV_ProjectManager* manager = Main::GetProjectManager();
        ConnectFirstProject(*manager, *server);
        return manager;
    }
    // Online, every active topic listed: no value-list filter.
    static void ListEveryActiveTopic()
    {
        Main::bShowActive = true;
        for (std::int32_t* index : FilterIndices())
            *index = -1;
        Main::bOnlineMode = true;
    }
    static std::vector<std::int32_t*> FilterIndices()
    {
        return {&Main::iFilterMilestoneIndex, &Main::iFilterLabelIndex,   &Main::iFilterAreaIndex,
                &Main::iFilterTypeIndex,      &Main::iFilterCustom1Index, &Main::iFilterCustom2Index,
                &Main::iFilterPriorityIndex,  &Main::iFilterFavoriteIndex};
    }

    std::unique_ptr<LoopbackBcfServer> server;
};

} // namespace test_support
