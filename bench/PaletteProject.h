#pragma once

// The project a palette benchmark fills: a new empty file project of
// me@example.com, with the palette's filter showing every issue.
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"

namespace bench_support {

inline Korvalith_internal::KV_Project* NewPaletteProject()
{
    Main::ResetFilters(false);
    Main::iFilterFavoriteIndex = -1;
    Korvalith_internal::KV_ProjectManager* manager = Main::GetProjectManager();
    manager->Discard();
    manager->SetActiveUser(L"me@example.com", L"");
    manager->SelectProjectByIndex(manager->CreateFileProject());
    return dynamic_cast<Korvalith_internal::KV_Project*>(manager->GetActiveProject());
}

} // namespace bench_support
