#pragma once

#include <string>

#include "KV_ControllableData.h"
#include "KV_TimeStamp.h"
#include "KV_Value.h"

namespace Korvalith_internal {

class KV_Project;

// One BCF topic of a project.
class KV_Issue : public KV_ControllableData
{
public:
    // An empty or malformed GUID gives the issue a new one. The project must have an author.
    KV_Issue(KV_Project* project, const std::wstring& guid, bool import);
    ~KV_Issue() override;

    KV_Issue(const KV_Issue&) = delete;
    KV_Issue& operator=(const KV_Issue&) = delete;

    // A local change of a cell refreshes the modification time; nothing reaches the project.
    void NotifyChildNodeChanged() override;
    // Merges never mark the issue updated.
    void NotifyChildNodeUpdated() override;

    KV_Project* GetProject() const;
    bool IsImportIssue() const;
    const std::wstring& GetGuid() const;
    const wchar_t* GetGuidBuffer() const;
    uint64_t GetEpochMicroSecModificationDate() const;

    // Indices into the project's areas and milestones; 4294967295 when unset.
    unsigned GetArea() const;
    unsigned GetMilestone() const;
    void SetArea(unsigned index);
    void SetMilestone(unsigned index);

private:
    void Modified();

    KV_Project* m_project;
    bool m_import;
    KV_Value<std::wstring> m_guid;
    KV_TimeStamp m_modificationTime;
    KV_Value<unsigned int> m_area;
    KV_Value<unsigned int> m_milestone;
};

} // namespace Korvalith_internal
