#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Core/Common/IssueFilterValues.h"
#include "IssueFilterModel.h"
#include "IssueFilterPresenter.h"

namespace Korvalith::IssueFilter {

// Entry point of the issue-filter dialog: loads the user's saved filters of
// the current project, fills the presenter and carries out show, save, delete
// and reset. Every change to the saved filters is written to the file at once.
class IssueFilterController
{
public:
    // Starts a new filter-core log file in the user data folder of the client tag.
    IssueFilterController(std::shared_ptr<IssueFilterPresenter> presenter, std::string productToken,
                          std::string version, std::string clientTag);

    // The active project (else the listed one at projectIndex), its saved
    // filters and defaults. 1001 for a file that cannot be read back (it is
    // moved aside first).
    void InitializeView(int projectIndex);
    void UpdateView() const;
    void ResetProjectFilterToDefaults() const;
    // 1000 before a model is loaded, 1002 for an unknown GUID.
    void SelectFilterForProject(const std::wstring& guid) const;
    // 1000 without a model; 1101 when the file cannot be written (nothing follows).
    void SaveFilterProject(const std::wstring& name, bool overwrite) const;
    // 1000 without a model or for an unknown GUID; 1101 as above.
    void DeleteProjectFilter(const std::wstring& guid) const;

    // Shows the defaults overwritten from the record; raises no refresh.
    void SelectFilterForFilterValues(const std::shared_ptr<IssueFilterValues>& values) const;
    std::shared_ptr<IssueFilterValues> GetSelectedIssueFilterValues() const;
    static void FilterIssues(int projectIndex, const std::shared_ptr<IssueFilterValues>& values,
                             std::vector<unsigned>& issueIndices);
    // Raises 1005 "Test exception! ".
    void ThrowException();

    // The file of the current user and project; empty without a data folder.
    std::wstring GetSavedFilterFileName() const;

private:
    void LoadSettings();
    void SaveSettings() const;
    void PopulateAvailableProjectFilters() const;
    void InitializeFilterDefaults(const std::shared_ptr<SelectedIssueFilterRules>& rules) const;
    // Renames an unreadable file aside so that the next save cannot destroy it.
    void MoveAside(const std::wstring& path);

    std::shared_ptr<IssueFilterModel> model;
    std::shared_ptr<IssueFilterPresenter> presenter;
    std::wstring userEmail;
    std::wstring allText;
    // An unreadable file could not be moved aside: saving would overwrite it.
    bool saveBlocked = false;
};

} // namespace Korvalith::IssueFilter
