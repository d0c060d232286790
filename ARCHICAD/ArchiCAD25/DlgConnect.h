#pragma once

#include "ACUIDialog.h"
#include "CData.h"
#include "DG.h"
#include "UniString.h"

// The connect dialog's items, numbered as in the resource file.
namespace DlgConnectItems {
enum Item : short
{
    ConnectButton = 1,
    CancelButton = 2,
    ServiceLabel = 3,
    ServiceEdit = 4,
    RecentServicesPopup = 5,
    ProjectLabel = 6,
    ProjectPopup = 7,
    FilterButton = 8,
    FilterSummaryText = 9,
    OkButton = 10,
    CurrentUserText = 11,
    SwitchUserText = 12
};
} // namespace DlgConnectItems

namespace Korvalith_internal {
class KV_Project;
}

// The modal connect dialog (resource 32570): connects to an issue server
// through the project manager, lists the user's projects, lets the user choose
// one and its filter, and on OK stores the service, the login name, the palette
// filter and the current project record.
class DlgConnect
{
public:
    static constexpr short DialogId = 32570;
    // At most this many recent services are kept.
    static constexpr int MaxRecentServices = 5;

    DlgConnect() = default;
    ~DlgConnect() = default;
    DlgConnect(const DlgConnect&) = delete;
    DlgConnect& operator=(const DlgConnect&) = delete;

    // Runs the dialog; the chosen project's index in the project manager's list, -1 when cancelled.
    int Show();

    void OnInit();
    void OnClick(short item);
    void OnChange(short item);
    short OnTooltip(short item, DGMessageData msgData);
    // The OK button: true when a project is chosen (then the settings are stored).
    bool OnSaveSettings();
    void OnCancel() { m_iProjectIndex = -1; }
    void ToggleConnection();
    // Asks to keep the palette's changes, then connects; forceLogin makes the login ask for the user again.
    void Connect(bool forceLogin);
    // How a connection attempt ended.
    enum class ConnectResult
    {
        Connected,
        Failed,
        // Failed on the user's authentication: the service was still the one meant.
        Refused,
    };
    // The connection itself.
    ConnectResult LoadProjects(bool forceLogin);
    // Fills the project pop-up; the index of the project with the id, -1 when none.
    int LoadProjectList(const GS::UniString& guidToPick);
    void Disconnect();
    void SwitchUser();
    void LoadFiltersettingsFromSelectedProject();
    void SetFilterInfo();
    void SetUsernameAndPasswordFromMRU();
    void SetConnectButton();
    // True when the service field differs from the service of the last connection.
    bool ConnectionSettingsChanged();
    void Load_MRUs();
    void UpdateMRUs();
    void TranslateCaptions();
    // The active user's identifier at the last OK.
    static GS::UniString GetUserName();
    // The listed project carries the viewer-only mark among its rights.
    static bool IsViewOnly(const Korvalith_internal::KV_Project& project);

    // The alert text for a failed connection to service, by the exception's
    // code; empty when nothing is to be shown (the user closed the login window).
    static GS::UniString ConnectionFailureText(int code, const GS::UniString& service);

    const GS::UniString& GetFilterSummary() const { return m_usFilterInfo; }

private:
    friend class VarzoLib::ACUI::Dialog;
    // The host's messages, through the dialog holder's shared callback.
    short OnMessage(VarzoLib::ACUI::DialogMessage message);
    void EmptyProjectPopup();
    // The service a recent-services entry shows; empty when none is chosen.
    GS::UniString ChosenRecentService() const;
    void RunFilterDialog();

    VarzoLib::ACUI::Dialog m_dialog;
    short m_dialogId = 0;
    int m_iProjectIndex = -1;
    GS::UniString m_usProjectName;
    GS::UniString m_usProjectGuid;
    GS::UniString m_usConnectedService;

    // The chosen project's filter in the recent-project record's fields (defaults: the record's);
    // its identity and favourites fields are not used.
    CData::ProjectInfo m_filter;
    GS::UniString m_usFilterInfo;
};
