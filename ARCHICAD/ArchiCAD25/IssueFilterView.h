#pragma once

#include "ACUIDialog.h"
#include "Core/IssueFilter/IssueFilterCallback.h"
#include "DG.h"
#include "UniString.h"

#include <memory>

namespace Korvalith::IssueFilter {
class IssueFilterController;
class IssueFilterPresenter;
} // namespace Korvalith::IssueFilter

namespace Korvalith_internal {
class KV_Field;
class KV_Project;
} // namespace Korvalith_internal

class ACIssueFilterCallback;

// The issue filter dialog's items, numbered as in the resource file.
namespace IssueFilterViewItems {
enum Item : short
{
    OkButton = 1,
    CancelButton,
    ShowInListText,
    TypeLabel,
    TypePopup,
    AssignedToLabel,
    AssignedToPopup,
    AreaLabel,
    AreaPopup,
    DeadlineLabel,
    DeadlineDate,
    NoDeadlineText,
    ClearDeadlineButton,
    MilestoneLabel,
    MilestonePopup,
    CreatedByLabel,
    CreatedByPopup,
    LabelLabel,
    LabelPopup,
    Custom1Label,
    Custom1Popup,
    PriorityLabel,
    PriorityPopup,
    Custom2Label,
    Custom2Popup,
    ActiveCheck,
    ResolvedCheck,
    ClosedCheck,
    HideNotVisibleForAllCheck,
    ToApproveCheck,
    ResetButton,
    FocusParking,
    SavedFiltersLabel,
    SavedFiltersPopup,
    DeleteButton,
    SaveButton
};
} // namespace IssueFilterViewItems

// The modal issue filter dialog: a view over the filter core's presenter and
// controller, made afresh for each run, that edits the palette's filter
// values and keeps named filters per user and project.
class IssueFilterView
{
public:
    static const short DialogId = 32750;

    // The filter core's drop-down numbers (rule type + 1) the dialog shows or reads.
    enum UIDropDownId : unsigned
    {
        TypeDropDown = 1,
        AreaDropDown = 2,
        MilestoneDropDown = 3,
        LabelDropDown = 4,
        PriorityOperatorDropDown = 5,
        PriorityDropDown = 6,
        AssignedToDropDown = 7,
        ApprovedByDropDown = 8,
        CreatedByDropDown = 9,
        Custom1DropDown = 10,
        Custom2DropDown = 11,
        DeadlineOperatorDropDown = 12
    };

    IssueFilterView();
    ~IssueFilterView();
    IssueFilterView(const IssueFilterView&) = delete;
    IssueFilterView& operator=(const IssueFilterView&) = delete;

    // Runs the dialog on the values; on OK writes back the changed ones and is true when one
    // changed or the favourites filter is set. Otherwise false with every argument left alone.
    bool Show(int projectIndex, bool online, bool& hideInvisibleForAll, bool& showToApprove, bool& showActive,
              bool& showResolved, bool& showClosed, int& milestone, int& label, int& area, int& type, int& custom1,
              int& custom2, GS::UniString& assignedToEmail, GS::UniString& createdByEmail, int& priority,
              int& deadline);

    // The project of the last run; null when its index was not listed.
    static Korvalith_internal::KV_Project* GetProject();

private:
    static short IssueFilterView_CB(short message, short dialog, short item, DGUserData userData,
                                    DGMessageData messageData);

    void OnInit();
    void TranslateCaptions() const;
    void SetupCustomField(short labelItem, short popupItem, const Korvalith_internal::KV_Field* field,
                          const GS::UniString& defaultCaption);
    void OnClick(short item, DGMessageData messageData);
    void OnChange(short item);
    void OnFocus(short item, DGMessageData messageData);
    short OnTooltip(short item, DGMessageData& help) const;
    void OnSaveSettings();
    void OnCancel();
    void RefreshIssueFilterPanelHandler(Korvalith::IssueFilter::RefreshIssueFilterPanelEventArgs flags);
    void UpdateDropDown(short item, UIDropDownId id) const;
    void RefreshSavedFilters(Korvalith::IssueFilter::RefreshIssueFilterPanelEventArgs flags) const;
    void SetDateControl();
    void ShowDeadlineLabel(bool noDeadline) const;
    void EnableDialogItem(short item, bool enable) const;
    // The e-mail of the user a drop-down names: empty for all, the unassigned text for without assignee.
    GS::UniString SelectedEmail(UIDropDownId id) const;

    static Korvalith_internal::KV_Project*& s_project;

    VarzoLib::ACUI::Dialog m_dialog;
    short m_dialogId = 0;
    bool m_cancelled = false;
    // Set by OK only: a dialog the host ended otherwise returns nothing.
    bool m_accepted = false;
    bool m_hasProject = false;
    std::shared_ptr<ACIssueFilterCallback> m_callback;
    int m_projectIndex = -1;
    bool m_online = false;

    // The working copy of the filter.
    bool m_hideInvisibleForAll = false;
    bool m_showToApprove = false;
    bool m_showActive = true;
    bool m_showResolved = true;
    bool m_showClosed = false;
    int m_milestone = -1;
    int m_label = -1;
    int m_area = -1;
    int m_type = -1;
    int m_custom1 = -1;
    int m_custom2 = -1;
    int m_assignedToIndex = -1;
    int m_createdByIndex = -1;
    GS::UniString m_assignedToEmail;
    GS::UniString m_createdByEmail;
    int m_priority = -1;
    unsigned m_deadline = 0;

    // Destroyed before the callback the presenter points at.
    std::shared_ptr<Korvalith::IssueFilter::IssueFilterPresenter> m_presenter;
    std::shared_ptr<Korvalith::IssueFilter::IssueFilterController> m_controller;
    bool m_refreshing = false;
    // Whether the custom select popups may be used; the refresh keeps them disabled otherwise.
    bool m_custom1Allowed = false;
    bool m_custom2Allowed = false;
};
