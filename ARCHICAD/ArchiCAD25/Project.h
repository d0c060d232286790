#pragma once

#include "Location.h"
#include "UniString.h"

namespace Korvalith_internal {
class KV_Project;
} // namespace Korvalith_internal

// Hands the active project's pending work to the model: publishing (online),
// saving to a BCF file (offline) and the question before the project goes.
class Project
{
public:
    Project() = delete;

    // The BCF file the offline project was last opened from or saved to; empty for none.
    static IO::Location locCurrentFileName;
    // The name the palette shows for the project.
    static GS::UniString usProjectFile;

    // Sends the marked issues, or refreshes when none is marked; false on any publish failure.
    static bool Publish();
    // What Save returns.
    static constexpr int Saved = 0;
    static constexpr int NotSaved = 1; // cancelled, or failed (reported)
    static int Save();
    // True when the caller may close or replace the project; false keeps it. When the model fails
    // the user is told and decides whether the unsaved changes may go.
    static bool CheckProjectChanged(bool allowCancel);
    // Offline with issues, or some issue marked and changed; true on an exception.
    static bool HasIssuesToSave(Korvalith_internal::KV_Project* project);
    // Some issue has changes; true on an exception.
    static bool HasIssuesWithChanges(Korvalith_internal::KV_Project* project);
    // The active project; null when none is selected (other model failures throw).
    static Korvalith_internal::KV_Project* GetActiveOrNull();
    // The active project's issues marked for publishing, counted until an exception.
    static int GetNumberOfIssuesTo_Publish_Save();
    // A publish failure of this code is one the user resolves issue by issue.
    static bool IsIssueLevelProblem(int code);
};
