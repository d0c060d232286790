/*
 * Runs the connect dialog: the user types or picks a service, connects to load its project list,
 * picks a project and may edit its filter. On OK, the project, filter and service are written to
 * the settings and to Main's globals. OnMessage dispatches dialog events to the handlers. Connect
 * and Disconnect lock and unlock the service, project, filter and OK items and share the
 * isConnected flag held in the add-on state. The recent-services list is read through CData and
 * rewritten with the current service after a successful or refused connect and on OK. Show returns
 * the project index the handlers last stored.
 */
#include "DlgConnect.h"

#include "ACUIControls.h"
#include "CData.h"
#include "DlgMain.h"
#include "DroppedException.h"
#include "IssueFilterView.h"
#include "KV_Exception.h"
#include "KV_Operation.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "TypeConv.h"

using Korvalith_internal::KV_Exception;
using Korvalith_internal::KV_Operation;
using Korvalith_internal::KV_Project;
using Korvalith_internal::KV_ProjectManager;
using VarzoLib::ACUI::Controls;

namespace {

// True while the dialog shows a connection.
bool& isConnected = theAddOnState.connect.isConnected;
// The active user at the last OK.
GS::UniString& usUserNameT = theAddOnState.connect.usUserNameT;

// Item text colours: grey while disconnected, black for the connected user, blue for the
// switch-user link.
const DG_Color lightGrayRGB{0x6969, 0x6969, 0x6969};
const DG_Color connectedUserRGB{0, 0, 0};
const DG_Color switchUserRGB{0x0000, 0x6666, 0xCCCC};

// Hot key ids registered in OnInit; their messages fall to the default branch of OnMessage and
// return 0.
const short connectKeyEnter = -3;
const short connectKeyReturn = -4;
// The operation right that marks a listed project as viewer-only.
const KV_Operation readOnlyMark = KV_Operation::IssueEdit;

// The project manager's active user as a UniString.
GS::UniString ActiveUser() { return TypeConv::Wstring2UniString(Main::GetProjectManager()->GetActiveUser()); }

} // namespace

GS::UniString DlgConnect::ConnectionFailureText(int code, const GS::UniString& service)
{
    // The reason's key and what joins it to the lead text, by code.
    struct Reason
    {
        KV_ErrorCode code;
        const char* key;
        const char* joint;
    };
    static const Reason reasons[] = {
        {KV_ErrorCode::NoSupportedApiVersion, "ERROR_KORVALITH_CONNECT_INTERFACE", " "},
        {KV_ErrorCode::ConnectionProblem, "ERROR_KORVALITH_CONNECT_GENERIC", ""},
        {KV_ErrorCode::Authentication, "ERROR_KORVALITH_AUTHENTICATION", " "},
        {KV_ErrorCode::InvalidToken, "ERROR_KORVALITH_INVALID_TOKEN", " "},
        {KV_ErrorCode::NoServer, "ERROR_KORVALITH_NO_SERVER", " "},
        {KV_ErrorCode::InvalidServer, "ERROR_KORVALITH_INVALID_SERVER", " "},
        {KV_ErrorCode::Unrecognized, "ERROR_KORVALITH_UNRECOGNIZED", " "},
        {KV_ErrorCode::ServerDataUnknown, "ERROR_KORVALITH_CLIENT_CONFIG", ". "},
    };
    // LoginClosed gives an empty text, which LoadProjects does not show. Each listed code gives
    // the lead text with the service, its joint and the reason text; any other code gives a
    // generic text.
    if (code == ErrorNumber(KV_ErrorCode::LoginClosed))
        return GS::UniString();
    for (const Reason& reason : reasons)
        if (ErrorNumber(reason.code) == code)
            return Main::GetText1("ERROR_KORVALITH_CONNECT", service) + reason.joint + Main::GetText(reason.key);
    return Main::GetText("ERROR_DATAMODEL_UNKNOWN") + ".";
}

int DlgConnect::Show()
{
    m_dialog.Initialize(DialogId, *this, "DlgConnect::OnMessage");
    m_dialog.Show();
    // Returns m_iProjectIndex as it stands once m_dialog.Show returns: -1 from OnInit until a
    // project is picked.
    return m_iProjectIndex;
}

GS::UniString DlgConnect::GetUserName() { return usUserNameT; }

bool DlgConnect::IsViewOnly(const KV_Project& project) { return project.IsOperationAllowed(readOnlyMark, nullptr); }

short DlgConnect::OnMessage(VarzoLib::ACUI::DialogMessage message)
{
    const short item = message.item;
    switch (message.message)
    {
    case DG_MSG_INIT:
        OnInit();
        return 0;
    case DG_MSG_CLICK:
        // Cancel, and an OK that OnSaveSettings accepts, return their item id. An OK without a
        // chosen project returns 0.
        if (item == DlgConnectItems::CancelButton)
        {
            OnCancel();
            return DlgConnectItems::CancelButton;
        }
        if (item == DlgConnectItems::OkButton)
            return OnSaveSettings() ? DlgConnectItems::OkButton : 0;
        // Switching user is ignored offline.
        if (item == DlgConnectItems::SwitchUserText)
        {
            if (Main::GetProjectManager()->IsOnlineMode())
                SwitchUser();
            return 0;
        }
        OnClick(item);
        return 0;
    case DG_MSG_CHANGE:
        OnChange(item);
        return 0;
    case DG_MSG_ITEMHELP:
        return OnTooltip(item, message.data);
    default:
        // Enter and Return are registered hot keys so that they neither confirm nor cancel.
        return 0;
    }
}

void DlgConnect::OnInit()
{
    // Each showing starts fresh: OK and the project pop-up are disabled, there is no project index
    // and no connected service. Because of that, the service field counts as changed until a
    // connect succeeds.
    m_dialogId = DialogId;
    Main::SetDialogsizeFromGRC(m_dialogId);
    TranslateCaptions();
    // Both keys are registered so that their messages reach OnMessage, which answers 0.
    DGRegisterHotKey(m_dialogId, connectKeyEnter, 0);
    DGRegisterHotKey(m_dialogId, connectKeyReturn, 0);
    Controls::Disable(m_dialogId, DlgConnectItems::OkButton);
    Controls::Disable(m_dialogId, DlgConnectItems::ProjectPopup);
    m_iProjectIndex = -1;
    CData::GetSettings();
    Load_MRUs();
    // Fills the service field from the chosen recent service or the stored address, and updates
    // the Connect button.
    SetUsernameAndPasswordFromMRU();
    Controls::Disable(m_dialogId, DlgConnectItems::FilterButton);
    DGSetItemVisible(m_dialogId, DlgConnectItems::FilterSummaryText, false);
    DGSetItemTextColor(m_dialogId, DlgConnectItems::CurrentUserText, lightGrayRGB);
    DGSetItemTextColor(m_dialogId, DlgConnectItems::SwitchUserText, lightGrayRGB);
    m_usConnectedService = GS::UniString();
    SetFilterInfo();
    isConnected = false;
}

void DlgConnect::TranslateCaptions()
{
    DGSetDialogTitle(m_dialogId, Main::GetText("CONNECT_DIALOGNAME"));
    const struct
    {
        short item;
        const char* key;
    } captions[] = {
        {DlgConnectItems::ConnectButton, "GUI_CONNECT"},
        {DlgConnectItems::CancelButton, "GUI_CANCEL"},
        {DlgConnectItems::ServiceLabel, "GUI_KORVALITH"},
        {DlgConnectItems::ProjectLabel, "CONNECT_LBL_PROJECT"},
        {DlgConnectItems::FilterSummaryText, "CONNECT_LBL_FILTER_INFO_CONNECT"},
        {DlgConnectItems::OkButton, "GUI_OK"},
        {DlgConnectItems::CurrentUserText, "GUI_LBL_CURRENT_USER"},
        {DlgConnectItems::SwitchUserText, "GUI_LBL_SWITCH_USER"},
    };
    for (const auto& caption : captions)
        Main::TranslateCaption(m_dialogId, caption.key, caption.item);
}

void DlgConnect::OnClick(short item)
{
    if (item == DlgConnectItems::ConnectButton)
        ToggleConnection();
    else if (item == DlgConnectItems::FilterButton)
        RunFilterDialog();
}

void DlgConnect::RunFilterDialog()
{
    IssueFilterView view;
    // The filter fields are passed for editing; the summary is redrawn only when Show returns
    // true.
    if (view.Show(m_iProjectIndex, true, m_filter.bHideInvisibleForAll, m_filter.bShowToApprove, m_filter.bShowActive,
                  m_filter.bShowResolved, m_filter.bShowClosed, m_filter.iMilestoneIndex, m_filter.iLabelIndex,
                  m_filter.iAreaIndex, m_filter.iTypeIndex, m_filter.iCustom1Index, m_filter.iCustom2Index,
                  m_filter.sAssignedTo, m_filter.sCreatedBy, m_filter.iPriorityIndex, m_filter.iDeadline))
        SetFilterInfo();
}

void DlgConnect::OnChange(short item)
{
    if (item == DlgConnectItems::ProjectPopup)
    {
        // Item 1 is the select-project prompt with user data -1, so a real project needs a
        // position above 1 and a non-negative index.
        m_iProjectIndex = Main::GetSelectedUserdata(m_dialogId, DlgConnectItems::ProjectPopup);
        const bool chosen = DGPopUpGetSelected(m_dialogId, DlgConnectItems::ProjectPopup) > 1 && m_iProjectIndex >= 0;
        DGSetItemEnable(m_dialogId, DlgConnectItems::OkButton, chosen);
        if (chosen)
        {
            // Stores the project's name and id, then loads its saved filter from the project MRU.
            KV_Project* project = Main::GetProjectManager()->GetProjectByIndex(static_cast<unsigned>(m_iProjectIndex));
            m_usProjectName = TypeConv::Wstring2UniString(project->GetTitle());
            m_usProjectGuid = TypeConv::Wstring2UniString(project->GetId());
            LoadFiltersettingsFromSelectedProject();
        }
        DGSetItemEnable(m_dialogId, DlgConnectItems::FilterButton, chosen);
        DGSetItemVisible(m_dialogId, DlgConnectItems::FilterSummaryText, chosen);
        SetConnectButton();
    }
    else if (item == DlgConnectItems::RecentServicesPopup)
    {
        // Copies the chosen recent service into the service field.
        SetUsernameAndPasswordFromMRU();
    }
    else if (item == DlgConnectItems::ServiceEdit)
    {
        SetConnectButton();
    }
}

short DlgConnect::OnTooltip(short item, DGMessageData msgData)
{
    if (item == DlgConnectItems::FilterSummaryText)
        return Main::SetTooltip(msgData, TypeConv::DisplayText(m_usFilterInfo, true)) ? 1 : 0;
    // Other items get their tooltip from Main.
    return Main::SetTooltip(m_dialogId, item, msgData) ? 1 : 0;
}

void DlgConnect::ToggleConnection()
{
    if (isConnected)
        Disconnect();
    else
        Connect(false);
    // After either toggle no project is picked, so the id is cleared and the filter reloaded for
    // the empty id.
    m_usProjectGuid = GS::UniString();
    LoadFiltersettingsFromSelectedProject();
}

void DlgConnect::Connect(bool forceLogin)
{
    // Stops when Project::CheckProjectChanged(true) returns false, leaving the dialog
    // disconnected.
    if (!Project::CheckProjectChanged(true))
        return;
    Main::ClearAll(false);
    const ConnectResult result = LoadProjects(forceLogin);
    // Failed and refused connects leave the service inputs enabled and the button labelled
    // Connect.
    if (result != ConnectResult::Connected)
    {
        // A refused login still names a service the user meant to use.
        if (result == ConnectResult::Refused)
        {
            UpdateMRUs();
            Load_MRUs();
        }
        return;
    }
    UpdateMRUs();
    Load_MRUs();
    // Connected: the service inputs stay locked until Disconnect, and the button is relabelled to
    // disconnect.
    Controls::Disable(m_dialogId, DlgConnectItems::ServiceEdit);
    Controls::Disable(m_dialogId, DlgConnectItems::RecentServicesPopup);
    Main::TranslateCaption(m_dialogId, "GUI_DISCONNECT", DlgConnectItems::ConnectButton);
    Controls::SetText(m_dialogId, DlgConnectItems::CurrentUserText,
                      Main::GetText("GUI_LBL_CURRENT_USER") + " " + TypeConv::DisplayText(ActiveUser()));
    DGSetItemTextColor(m_dialogId, DlgConnectItems::CurrentUserText, connectedUserRGB);
    DGSetItemTextColor(m_dialogId, DlgConnectItems::SwitchUserText, switchUserRGB);
    isConnected = true;
}

DlgConnect::ConnectResult DlgConnect::LoadProjects(bool forceLogin)
{
    KV_ProjectManager* manager = Main::GetProjectManager();
    // The old project list is dropped and the project choice reset before connecting, so a failure
    // leaves no stale projects behind.
    manager->Discard();
    Controls::Disable(m_dialogId, DlgConnectItems::OkButton);
    Controls::Disable(m_dialogId, DlgConnectItems::ProjectPopup);
    m_iProjectIndex = -1;
    const GS::UniString field = Controls::GetText(m_dialogId, DlgConnectItems::ServiceEdit);
    // The connect uses the trimmed, lower-cased service, but m_usConnectedService stores the raw
    // field text, because ConnectionSettingsChanged compares it with the field as typed.
    const GS::UniString service = field.Trimmed();
    try
    {
        manager->Discard();
        Main::ApplyProxySettings();
        manager->Connect(TypeConv::UniString2Wstring(service.ToLowerCase()), forceLogin);
        LoadProjectList(GS::UniString());
        m_usConnectedService = field;
        return ConnectResult::Connected;
    }
    catch (const KV_Exception& e)
    {
        // A failure message is shown only when the text is not empty, and only an authentication
        // failure counts as Refused.
        const GS::UniString text = ConnectionFailureText(ErrorNumber(e.GetErrorCode()), service);
        if (!text.IsEmpty())
            Main::ShowMessage(GS::UniString(), text, GS::UniString(), Main::TEXT_OK, GS::UniString(), GS::UniString(),
                              DG_INFORMATION);
        return e.GetErrorCode() == KV_ErrorCode::Authentication ? ConnectResult::Refused : ConnectResult::Failed;
    }
}

void DlgConnect::EmptyProjectPopup()
{
    Controls::ClearCombobox(m_dialogId, DlgConnectItems::ProjectPopup);
    Controls::Disable(m_dialogId, DlgConnectItems::ProjectPopup);
}

int DlgConnect::LoadProjectList(const GS::UniString& guidToPick)
{
    // Item 1 is the prompt with user data -1 and is selected, so nothing is chosen until the user
    // picks a project. Project items carry their manager index as user data.
    Controls::ClearCombobox(m_dialogId, DlgConnectItems::ProjectPopup);
    DGPopUpInsertItem(m_dialogId, DlgConnectItems::ProjectPopup, DG_POPUP_BOTTOM);
    DGPopUpSetItemText(m_dialogId, DlgConnectItems::ProjectPopup, 1, Main::GetText("TEXT_SELECT_PROJECT"));
    DGPopUpSetItemUserData(m_dialogId, DlgConnectItems::ProjectPopup, 1, static_cast<DGUserData>(-1));
    DGPopUpSelectItem(m_dialogId, DlgConnectItems::ProjectPopup, 1);
    m_usProjectGuid = GS::UniString();

    KV_ProjectManager* manager = Main::GetProjectManager();
    const unsigned count = manager->GetNumberOfProjects();
    // With no projects only the prompt remains, the pop-up is not enabled and -1 is returned.
    if (count == 0)
    {
        Main::ShowMessage(GS::UniString(), Main::GetText("TEXT_NO_ASSIGNED_PROJECTS"), GS::UniString(), Main::TEXT_OK,
                          GS::UniString(), GS::UniString(), DG_INFORMATION);
        return -1;
    }
    int result = -1;
    for (unsigned i = 0; i < count; ++i)
    {
        KV_Project* project = manager->GetProjectByIndex(i);
        const GS::UniString title = TypeConv::Wstring2UniString(project->GetTitle());
        const GS::UniString id = TypeConv::Wstring2UniString(project->GetId());
        // A match stores the project's name and id and sets the returned index; the pop-up
        // selection stays on the prompt.
        if (id == guidToPick)
        {
            m_usProjectName = title;
            m_usProjectGuid = id;
            result = static_cast<int>(i);
        }
        GS::UniString text = TypeConv::DisplayText(title);
        if (IsViewOnly(*project))
            text += GS::UniString(" ") + Main::GetText("CONNECT_VIEWER");
        // Before the first project item whose text compares greater, else at the end.
        const short items = DGPopUpGetItemCount(m_dialogId, DlgConnectItems::ProjectPopup);
        // Insertion sort that starts after the prompt. For example, with items prompt, "B", "D"
        // and text "C", position stops at 3 because "D" compares greater, so "C" goes between
        // them.
        short position = 2;
        while (position <= items && !(DGPopUpGetItemText(m_dialogId, DlgConnectItems::ProjectPopup, position) > text))
            ++position;
        // Past the end, DG_POPUP_BOTTOM is used; the new item then sits at items + 1, which equals
        // position, so the text and user data calls still hit it.
        DGPopUpInsertItem(m_dialogId, DlgConnectItems::ProjectPopup, position > items ? DG_POPUP_BOTTOM : position);
        DGPopUpSetItemText(m_dialogId, DlgConnectItems::ProjectPopup, position, text);
        DGPopUpSetItemUserData(m_dialogId, DlgConnectItems::ProjectPopup, position, static_cast<DGUserData>(i));
    }
    Controls::Enable(m_dialogId, DlgConnectItems::ProjectPopup);
    // Reloads the filter for the id stored above, which is empty unless guidToPick matched.
    LoadFiltersettingsFromSelectedProject();
    return result;
}

void DlgConnect::Disconnect()
{
    // Only the dialog is reset here; the next LoadProjects calls Discard on the manager.
    EmptyProjectPopup();
    Controls::Enable(m_dialogId, DlgConnectItems::ServiceEdit);
    Controls::Enable(m_dialogId, DlgConnectItems::RecentServicesPopup);
    Controls::Disable(m_dialogId, DlgConnectItems::FilterButton);
    Controls::Disable(m_dialogId, DlgConnectItems::OkButton);
    DGSetItemVisible(m_dialogId, DlgConnectItems::FilterSummaryText, false);
    Main::TranslateCaption(m_dialogId, "GUI_CONNECT", DlgConnectItems::ConnectButton);
    Main::TranslateCaption(m_dialogId, "GUI_LBL_CURRENT_USER", DlgConnectItems::CurrentUserText);
    DGSetItemTextColor(m_dialogId, DlgConnectItems::CurrentUserText, lightGrayRGB);
    DGSetItemTextColor(m_dialogId, DlgConnectItems::SwitchUserText, lightGrayRGB);
    isConnected = false;
}

void DlgConnect::SwitchUser()
{
    Disconnect();
    // Passes true as forceLogin, which Connect hands on to LoadProjects and the manager's Connect.
    Connect(true);
}

void DlgConnect::LoadFiltersettingsFromSelectedProject()
{
    // Defaults apply unless a project MRU entry matches both the project id and the connected
    // service text; the first match wins.
    m_filter = CData::ProjectInfo();
    for (const CData::ProjectInfo& entry : CData::GetMRUs_Project())
        if (entry.sProjectGuid == m_usProjectGuid && entry.sService == m_usConnectedService)
        {
            m_filter = entry;
            break;
        }
    SetFilterInfo();
}

void DlgConnect::SetFilterInfo()
{
    m_usFilterInfo = GS::UniString();
    // Without a project there is no summary. A failure while building it is logged and leaves the
    // summary empty.
    if (m_iProjectIndex >= 0)
    {
        try
        {
            KV_Project* project = Main::GetProjectManager()->GetProjectByIndex(static_cast<unsigned>(m_iProjectIndex));
            m_usFilterInfo = Main::GenerateFilterDescription(
                project, m_filter.bShowActive, m_filter.bShowResolved, m_filter.bShowClosed,
                m_filter.bHideInvisibleForAll, m_filter.bShowToApprove, m_filter.iAreaIndex, m_filter.iMilestoneIndex,
                m_filter.iLabelIndex, m_filter.iTypeIndex, m_filter.iCustom1Index, m_filter.iCustom2Index,
                m_filter.sAssignedTo, m_filter.sCreatedBy, m_filter.iPriorityIndex, m_filter.iDeadline, true);
        }
        catch (...)
        {
            LogDroppedException("DlgConnect::SetFilterInfo");
            m_usFilterInfo = GS::UniString();
        }
    }
    Controls::SetText(m_dialogId, DlgConnectItems::FilterSummaryText, TypeConv::DisplayText(m_usFilterInfo, true));
}

GS::UniString DlgConnect::ChosenRecentService() const
{
    const short chosen = DGPopUpGetSelected(m_dialogId, DlgConnectItems::RecentServicesPopup);
    // Gives an empty service when no entry is chosen. Trimmed drops the leading blank that
    // Load_MRUs adds to each entry.
    if (chosen < 1)
        return GS::UniString();
    // Each entry is a blank followed by its service.
    return DGPopUpGetItemText(m_dialogId, DlgConnectItems::RecentServicesPopup, chosen).Trimmed();
}

void DlgConnect::SetUsernameAndPasswordFromMRU()
{
    GS::UniString service = ChosenRecentService();
    // Falls back to the stored service address when no recent service is chosen.
    if (service.IsEmpty())
        service = Main::GetIssueServiceAddress();
    Controls::SetText(m_dialogId, DlgConnectItems::ServiceEdit, service);
    SetConnectButton();
}

bool DlgConnect::ConnectionSettingsChanged()
{
    // Any edit of the field, even added blanks, counts as a change.
    return Controls::GetText(m_dialogId, DlgConnectItems::ServiceEdit) != m_usConnectedService;
}

void DlgConnect::SetConnectButton()
{
    // A changed service makes the loaded projects stale, so the list, filter and OK are reset.
    // Connect stays enabled only while the field is not empty.
    if (ConnectionSettingsChanged())
    {
        EmptyProjectPopup();
        Controls::Disable(m_dialogId, DlgConnectItems::FilterButton);
        Controls::Disable(m_dialogId, DlgConnectItems::OkButton);
        DGSetItemVisible(m_dialogId, DlgConnectItems::FilterSummaryText, false);
    }
    DGSetItemEnable(m_dialogId, DlgConnectItems::ConnectButton,
                    !Controls::GetText(m_dialogId, DlgConnectItems::ServiceEdit).IsEmpty());
}

void DlgConnect::Load_MRUs()
{
    // Re-reads the settings, so the pop-up shows what UpdateMRUs last saved.
    CData::GetSettings();
    Controls::ClearCombobox(m_dialogId, DlgConnectItems::RecentServicesPopup);
    for (const CData::ConnectInfo& entry : CData::GetMRUs_Connect())
    {
        const GS::UniString service = entry.sService.Trimmed();
        // Entries get a leading blank; empty services are skipped.
        if (!service.IsEmpty())
            Controls::AddComboboxText(m_dialogId, DlgConnectItems::RecentServicesPopup, GS::UniString(" ") + service);
    }
    Main::AddTransparantIconsToPullDown(m_dialogId, DlgConnectItems::RecentServicesPopup);
    const bool any = DGPopUpGetItemCount(m_dialogId, DlgConnectItems::RecentServicesPopup) > 0;
    // As in the host, a filled pop-up shows its first entry: the most recent service.
    if (any)
        DGPopUpSelectItem(m_dialogId, DlgConnectItems::RecentServicesPopup, 1);
    DGSetItemEnable(m_dialogId, DlgConnectItems::RecentServicesPopup, any);
}

void DlgConnect::UpdateMRUs()
{
    // The trimmed, lower-cased field goes to the front, and older entries equal to it ignoring
    // case are removed from the end backwards. For example, [a, b] with B becomes [b, a, b] and
    // then [b, a]. The list is then cut to MaxRecentServices.
    const GS::UniString service = Controls::GetText(m_dialogId, DlgConnectItems::ServiceEdit).Trimmed().ToLowerCase();
    GS::Array<CData::ConnectInfo> services = CData::GetMRUs_Connect();
    if (services.IsEmpty())
    {
        services.Push(CData::ConnectInfo{service});
    }
    else
    {
        services.Insert(0, CData::ConnectInfo{service});
        for (std::size_t i = services.GetSize(); i-- > 1;)
            if (services[i].sService.ToLowerCase() == service)
                services.Delete(i);
        while (services.GetSize() > static_cast<std::size_t>(MaxRecentServices))
            services.Delete(services.GetSize() - 1);
    }
    CData::SetMRUs_Connect(services);
    CData::SaveSettings();
}

bool DlgConnect::OnSaveSettings()
{
    // With no project chosen, OK does nothing and returns false.
    if (m_iProjectIndex < 0)
        return false;
    const GS::UniString activeUser = ActiveUser();
    // The selection filter counts as assigned-to-me only when the filter's assignee is the active
    // user.
    const bool assignedToMe = !m_filter.sAssignedTo.IsEmpty() && m_filter.sAssignedTo == activeUser;
    // Main's data is cleared only when CheckProjectChanged(false) returns true; unlike in Connect,
    // OK goes on either way.
    if (Project::CheckProjectChanged(false))
        Main::ClearAll(false);
    const GS::UniString service = Controls::GetText(m_dialogId, DlgConnectItems::ServiceEdit).Trimmed();
    usUserNameT = activeUser;
    CData::GetSettings();
    CData::SetLoginName(activeUser);
    CData::SetService(service);
    Main::SetIssueSelectionFilter(assignedToMe, m_filter.bShowActive, m_filter.bShowResolved, m_filter.bShowClosed,
                                  m_filter.bShowToApprove);
    // Saves the login name, service and selection filter before the globals below are set.
    CData::SaveSettings();

    // The favourites restriction is not this dialog's: it stays as it is.
    Main::bHideInvisibleForAll = m_filter.bHideInvisibleForAll;
    Main::bShowToApprove = m_filter.bShowToApprove;
    Main::bShowActive = m_filter.bShowActive;
    Main::bShowResolved = m_filter.bShowResolved;
    Main::bShowClosed = m_filter.bShowClosed;
    Main::iFilterMilestoneIndex = m_filter.iMilestoneIndex;
    Main::iFilterLabelIndex = m_filter.iLabelIndex;
    Main::iFilterAreaIndex = m_filter.iAreaIndex;
    Main::iFilterTypeIndex = m_filter.iTypeIndex;
    Main::iFilterCustom1Index = m_filter.iCustom1Index;
    Main::iFilterCustom2Index = m_filter.iCustom2Index;
    Main::usFilterAssignedToEmail = m_filter.sAssignedTo;
    Main::usFilterCreatedByEmail = m_filter.sCreatedBy;
    Main::iFilterPriorityIndex = m_filter.iPriorityIndex;
    Main::iFilterDeadline = m_filter.iDeadline;

    Main::bSaveToProjectMRU = true;
    // Stores the service at the front of the recent list and saves the settings again.
    UpdateMRUs();

    Main::piCurrent_usService = service;
    Main::piCurrent_usUsername = activeUser;
    // The refresh token is cleared for the newly chosen connection.
    Main::piCurrent_usRefreshToken = GS::UniString();
    Main::piCurrent_usProjectName = m_usProjectName;
    Main::piCurrent_usProjectGuid = m_usProjectGuid;
    Main::m_sCurrentProjectGuid = m_usProjectGuid;
    Main::m_sCurrentSpace = service;
    // Runs last, after all the current-project globals are set.
    Main::UpdateCurrentProjectInfo();
    return true;
}
