#pragma once

// An active server project with the value lists, team and custom fields of an
// extensions answer, whose issues the tests change and publish.
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "support/TestBcfApi.h"
#include "support/TestManager.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_User.h"

namespace test_support {

// Grants the same project, topic and comment actions as the standard text below, so the two shapes
// differ in how team and value lists are described, not in what may be done; priorities here are
// High and an empty-valued default, there High and Low.
inline const char* const PUBLISH_EXTENSIONS = R"({
  "team_members": [
    {"internal_id": 11, "email": "lead@example.com", "name": "Lead", "role": "Project leader"},
    {"internal_id": 12, "email": "me@example.com", "name": "Me", "role": "Project leader"}],
  "project_actions": ["update", "createTopic", "updateTopic"],
  "topic_actions": ["update", "updateStatus", "updateAssignedTo", "updateLabels", "updateDueDate", "createComment",
                    "createViewpoint", "updateRelatedTopics", "updateDocumentReferences", "updateBimSnippet"],
  "comment_actions": ["update"],
  "favorites": [{"internal_id": 1, "value": "fav-a", "label": "Watch list", "is_active": true},
                {"internal_id": 2, "value": "fav-b", "label": "Later", "is_active": true}],
  "fields": [
    {"index": 1, "values": [{"internal_id": 0, "value": "", "label": "Nobody"},
                            {"internal_id": 11, "value": "lead@example.com"}]},
    {"index": 3, "values": [
      {"internal_id": 1, "value": "Active", "label": "Active", "is_default": true},
      {"internal_id": 2, "value": "Resolved", "label": "Resolved"},
      {"internal_id": 3, "value": "Closed", "label": "Closed"}]},
    {"index": 4, "values": [
      {"internal_id": 1, "value": "Issue", "label": "Issue"},
      {"internal_id": 2, "value": "Clash", "label": "Clash"}]},
    {"index": 5, "values": [{"internal_id": 7, "value": "m1", "label": "Phase 1"}]},
    {"index": 6, "values": [{"internal_id": 9, "value": "north", "label": "North wing"}]},
    {"index": 7, "values": [
      {"internal_id": 1, "value": "High", "label": "High"},
      {"internal_id": 2, "value": "", "label": "Unnamed", "is_default": true}]},
    {"index": 8, "values": [{"internal_id": 1, "value": "all", "label": "All"}]},
    {"index": 11, "label": "Discipline", "values": [{"internal_id": 0, "value": "none", "label": "None"},
                                                   {"internal_id": 1, "value": "arch", "label": "Architecture"}]},
    {"index": 12, "label": "Trade", "values": [{"internal_id": 4, "value": "elec", "label": "Electrical"}]},
    {"index": 13, "label": "Note"},
    {"index": 14, "label": "Ref"},
    {"index": 15, "values": ["Structure", "MEP"]}]
})";

// The same project as a standard server describes it.
inline const char* const PUBLISH_STANDARD_EXTENSIONS = R"({
  "user_id_type": ["lead@example.com", "me@example.com"],
  "project_actions": ["update", "createTopic", "updateTopic"],
  "topic_actions": ["update", "updateStatus", "updateAssignedTo", "updateLabels", "updateDueDate", "createComment",
                    "createViewpoint", "updateRelatedTopics", "updateDocumentReferences", "updateBimSnippet"],
  "comment_actions": ["update"],
  "topic_type": ["Issue", "Clash"],
  "topic_status": ["Active", "Resolved", "Closed"],
  "topic_label": ["Structure", "MEP"],
  "priority": ["High", "Low"],
  "stage": ["m1"]
})";

// All members are public, so a test can drive the manager, configure the API and edit the project
// directly.
struct PublishWorld
{
    // server: the connection's address ("127.0.0.1:port" for a loopback server).
    explicit PublishWorld(bool extended, const std::wstring& server = L"srv.example.com")
        : manager(new TestManager(Korvalith_internal::KV_OperatingMode::Online))
    {
        api = new TestBcfApi(manager.get(), extended, server, L"me@example.com");
        manager->SetService(api);
        rapidjson::Document json;
        // Only project_id and name are given, so the project is p-1 named Tower.
        json.Parse(R"({"project_id":"p-1","name":"Tower"})");
        project.reset(new Korvalith_internal::KV_Project(manager.get(), json, L"AC"));
        // The text is copied so that MergeExtensions gets a writable buffer through &text[0]
        // rather than a read-only literal.
        std::string text = extended ? PUBLISH_EXTENSIONS : PUBLISH_STANDARD_EXTENSIONS;
        project->MergeExtensions(&text[0], false);
        project->SetActiveUser(L"me@example.com");
        project->SetActive();
    }
    // Destroys the project while the manager it was built with still exists; being declared last,
    // the project would also be destroyed first by member order.
    ~PublishWorld() { project.reset(); }

    // Walks the users by index and compares emails exactly; the first match is returned, nullptr
    // when none matches, e.g. an email absent from the team list yields nullptr.
    Korvalith_internal::KV_User* User(const std::wstring& email) const
    {
        for (unsigned i = 0; i < project->GetNumberOfUsers(); ++i)
            if (project->GetUserByIndex(i)->GetEmail() == email)
                return project->GetUserByIndex(i);
        return nullptr;
    }

    // Created in the initializer list, so it exists before the API and the project that take its
    // pointer.
    std::unique_ptr<TestManager> manager;
    TestBcfApi* api = nullptr; // owned by the manager
    std::unique_ptr<Korvalith_internal::KV_Project> project;
};

} // namespace test_support
