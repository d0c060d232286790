#include "KV_Issue.h"

#include "Conversions.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_Project.h"

namespace Korvalith_internal {

namespace {
const unsigned NO_INDEX = 4294967295u;

void AddIssueAuthorizationsBasic(KV_OperationSet& operations, KV_OperatingMode projectMode)
{
    auto add = [&](int first, int last) {
        for (int op = first; op <= last; ++op)
            operations.insert(static_cast<KV_Operation>(op));
    };
    add(-2, -2);
    add(0, 19);
    add(24, 24);
    add(50, 53);
    if (projectMode == KV_OperatingMode::Online || projectMode == KV_OperatingMode::CsvImport)
        add(54, 54);
    add(55, 82);
    add(500, 500);
}
} // namespace

KV_Issue::KV_Issue(KV_Project* project, const std::wstring& guid, bool import)
    : KV_ControllableData(static_cast<KV_ControllableData*>(project)), m_project(project), m_import(import),
      m_guid(this, std::wstring()), m_modificationTime(this), m_area(this, NO_INDEX), m_milestone(this, NO_INDEX)
{
    std::wstring prepared = guid;
    m_guid.Merge(KV_Helper::PrepareGuid(prepared) ? prepared : Conversions::CreateGuid(), false);

    m_guid.SetParameters(true, KV_Operation::IssueSetGuid);
    m_modificationTime.SetParameters(false, KV_Operation::ModificationStamp);
    m_area.SetParameters(true, KV_Operation::IssueSetArea);
    m_milestone.SetParameters(true, KV_Operation::IssueSetMilestone);
    m_cells.push_back(&m_guid);
    m_cells.push_back(&m_modificationTime);
    m_cells.push_back(&m_area);
    m_cells.push_back(&m_milestone);

    if (project->GetNumberOfAreas() > 0)
        m_area.Merge(0, false);
    if (project->GetNumberOfMilestones() > 0)
        m_milestone.Merge(0, false);
    // An issue always has a creator: the project's author.
    project->GetAuthor();
    m_modificationTime.MergeEpochMicroSec(KV_TimeStamp().GetEpochMicroSec(), false);

    AddIssueAuthorizationsBasic(m_allowedOperations, project->GetOperatingMode());
    ResetChangedFlag();
    ResetUpdatedFlag();
}

KV_Issue::~KV_Issue() = default;

void KV_Issue::NotifyChildNodeChanged() { Modified(); }
void KV_Issue::NotifyChildNodeUpdated() {}

void KV_Issue::Modified()
{
    m_project->GetAuthor();
    m_modificationTime.SetEpochMicroSec(KV_TimeStamp().GetEpochMicroSec());
}

KV_Project* KV_Issue::GetProject() const { return m_project; }
bool KV_Issue::IsImportIssue() const { return m_import; }
const std::wstring& KV_Issue::GetGuid() const { return m_guid.GetValue(); }
const wchar_t* KV_Issue::GetGuidBuffer() const { return m_guid.GetValue().c_str(); }
uint64_t KV_Issue::GetEpochMicroSecModificationDate() const { return m_modificationTime.GetEpochMicroSec(); }
unsigned KV_Issue::GetArea() const { return m_area.GetValue(); }
unsigned KV_Issue::GetMilestone() const { return m_milestone.GetValue(); }

void KV_Issue::SetArea(unsigned index)
{
    if (index >= m_project->GetNumberOfAreas())
        throw KV_Exception(5, L"Index out of range", 0);
    if (index != m_area.GetValue() && !m_project->GetAreaActiveByIndex(index))
        throw KV_Exception(33, L"Not allowed to use the value", 0);
    m_area.Set(index);
}

void KV_Issue::SetMilestone(unsigned index)
{
    if (index >= m_project->GetNumberOfMilestones())
        throw KV_Exception(5, L"Index out of range", 0);
    if (index != m_milestone.GetValue() && !m_project->GetMilestoneActiveByIndex(index))
        throw KV_Exception(33, L"Not allowed to use the value", 0);
    m_milestone.Set(index);
}

} // namespace Korvalith_internal
