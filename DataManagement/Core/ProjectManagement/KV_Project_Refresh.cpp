#include "KV_Project.h"

#include "KV_Issue.h"

namespace Korvalith_internal {

void KV_Project::Refresh() { RefreshInternal(false); }
void KV_Project::RefreshAsync() { RefreshInternal(true); }
void KV_Project::Reload() { ReloadInternal(false); }
void KV_Project::ReloadAsync() { ReloadInternal(true); }
void KV_Project::RefreshInternal(bool) {}
void KV_Project::ReloadInternal(bool) {}
bool KV_Project::IsRefreshActive() const { return false; }
bool KV_Project::IsReloadActive() const { return false; }
void KV_Project::WaitForRefreshToFinish() const {}
void KV_Project::WaitForReloadToFinish() const {}
void KV_Project::ExecuteRefresh() {}
void KV_Project::FinishAsyncRefresh() {}
void KV_Project::MergeIssues(char*, bool) {}
void KV_Project::IssueWorker(uint32_t, uint32_t, uint32_t, const WDocument&, std::vector<KV_Issue*>&, bool) {}
void KV_Project::SetMergeWorkerCount(unsigned count) { m_mergeWorkerCount = count; }
unsigned KV_Project::GetMergeWorkerCount() const { return m_mergeWorkerCount; }
void KV_Project::SetSyncTimestamp(int64_t) {}
uint64_t KV_Project::GetSyncTimestamp() const { return 0; }
const AddOnIssueSelectionFilter& KV_Project::GetRetrievedCategories() const { return m_issueSelectionFilter; }

} // namespace Korvalith_internal
