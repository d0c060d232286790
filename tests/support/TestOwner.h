#pragma once

// An owner for model objects whose rights the test decides and which counts what reaches it.
#include "KV_ControllableData.h"
#include "KV_ProjectManager.h"

namespace test_support {

class TestOwner : public Korvalith_internal::KV_ControllableData
{
public:
    explicit TestOwner(Korvalith_internal::KV_ProjectManager* manager = nullptr) : KV_ControllableData(manager) {}

    void Allow(Korvalith_internal::KV_Operation operation) { m_allowedOperations.insert(operation); }

    void NotifyChildNodeChanged() override
    {
        ++changes;
        KV_ControllableData::NotifyChildNodeChanged();
    }
    void NotifyChildNodeUpdated() override
    {
        ++updates;
        KV_ControllableData::NotifyChildNodeUpdated();
    }

    int changes = 0;
    int updates = 0;
};

} // namespace test_support
