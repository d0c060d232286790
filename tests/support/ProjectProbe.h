/*
 * Gives tests read and write access to the protected state of KV_Project. Because the probe
 * derives from the project, it may form pointers to the inherited protected members, and its
 * static helpers apply them to any KV_Project reference. The value lists come back as member
 * pointers that List then resolves. Other helpers read the defaults, flags, users, fields and sync
 * time, append an issue or grant an operation directly.
 */
#pragma once

// Reads and arranges the members of any project, also one the manager made: a derived
// class may name them through member pointers.
#include <cstdint>
#include <vector>

#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_User.h"

namespace test_support {

// Every member is static, so no probe object is needed; derivation serves only to gain protected
// access.
struct ProjectProbe : Korvalith_internal::KV_Project
{
    using KV_Project::EnumList;
    using KV_Project::FieldMap;
    using Project = Korvalith_internal::KV_Project;

    // Naming the member through ProjectProbe passes the protected-access check, and the result has
    // type EnumList Project::*, so it applies to a plain KV_Project object as well.
    static EnumList Project::*Statuses() { return &ProjectProbe::m_issueStatuses; }
    static EnumList Project::*Types() { return &ProjectProbe::m_issueTypes; }
    static EnumList Project::*Labels() { return &ProjectProbe::m_issueLabels; }
    static EnumList Project::*Priorities() { return &ProjectProbe::m_issuePriorities; }
    static EnumList Project::*Visibilities() { return &ProjectProbe::m_issueVisibilities; }
    static EnumList Project::*Projections() { return &ProjectProbe::m_projectionTypes; }
    static EnumList Project::*Areas() { return &ProjectProbe::m_areas; }
    static EnumList Project::*Milestones() { return &ProjectProbe::m_milestones; }
    static EnumList Project::*Favorites() { return &ProjectProbe::m_favoritesSets; }
    static EnumList Project::*Users() { return &ProjectProbe::m_users; }

    // The const overload serves read-only checks; the non-const one lets a test edit a list in
    // place, e.g. List(project, ProjectProbe::Users()) yields the project's user list itself.
    static const EnumList& List(const Project& p, EnumList Project::*list) { return p.*list; }
    static EnumList& List(Project& p, EnumList Project::*list) { return p.*list; }
    // Returns the stored index unchanged; nothing checks it against the size of the matching list.
    static unsigned DefaultStatus(const Project& p) { return p.*(&ProjectProbe::m_defaultStatusIndex); }
    static unsigned DefaultType(const Project& p) { return p.*(&ProjectProbe::m_defaultTypeIndex); }
    static unsigned DefaultPriority(const Project& p) { return p.*(&ProjectProbe::m_defaultPriorityIndex); }
    static unsigned DefaultVisibility(const Project& p) { return p.*(&ProjectProbe::m_defaultVisibilityIndex); }
    static unsigned DefaultProjection(const Project& p) { return p.*(&ProjectProbe::m_defaultProjectionTypeIndex); }
    // Status, type, priority, visibility and projection, in that order.
    static std::vector<unsigned> Defaults(const Project& p)
    {
        return {DefaultStatus(p), DefaultType(p), DefaultPriority(p), DefaultVisibility(p), DefaultProjection(p)};
    }
    static bool UnassignedAllowed(const Project& p) { return p.*(&ProjectProbe::m_unassignedIssueAllowed); }
    static bool AuthorizationsMerged(const Project& p) { return p.*(&ProjectProbe::m_projectAuthorizationsMerged); }
    static Korvalith_internal::KV_User* Author(const Project& p) { return p.*(&ProjectProbe::m_author); }
    static Korvalith_internal::KV_User* Responsible(const Project& p) { return p.*(&ProjectProbe::m_responsibleUser); }
    static const FieldMap& Fields(const Project& p) { return p.*(&ProjectProbe::m_fields); }
    // Reduces the sync time to microseconds since the epoch, so tests can compare it as a plain
    // number.
    static std::uint64_t LastSync(const Project& p) { return (p.*(&ProjectProbe::m_lastSyncTime)).GetEpochMicroSec(); }
    // Appends the pointer straight to the issue list, with no check for null or duplicates.
    static void AddIssue(Project& p, Korvalith_internal::KV_Issue* issue) { (p.*(&ProjectProbe::m_issues)).push_back(issue); }
    // Grants the right that marks a listed project viewer-only (IssueEdit), which no server answer maps to.
    static void MarkViewOnly(Project& p)
    {
        (p.*(&ProjectProbe::m_allowedOperations)).insert(Korvalith_internal::KV_Operation::IssueEdit);
    }
};

} // namespace test_support
