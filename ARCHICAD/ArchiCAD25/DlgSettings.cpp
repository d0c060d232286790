/*
 * Runs the modal settings dialog for e-mail, view choice, proxy server and language. OnInit loads
 * the stored values through DlgSettingsModel and fills the controls, also keeping the proxy values
 * in members. OnChange keeps the proxy items' enabled state in step with the check box, and
 * applies a language change at once, importing a custom language when that is chosen. Test tries
 * the proxy with the values currently typed, before saving. OK reads every control back, trims the
 * texts and saves them through the model, and Show returns false after Cancel.
 */
#include "DlgSettings.h"

#include "ACUIControls.h"
#include "DlgSettingsModel.h"
#include "Main.h"
#include "TypeConv.h"

using VarzoLib::ACUI::Controls;

namespace {

// The proxy check box enables the items from the address label to the test state.
const short firstProxyItem = DlgSettingsItems::ProxyAddressLabel;
// Every item numbered from the first to the last, inclusive, is switched, so any item numbered
// inside this range follows the check box too.
const short lastProxyItem = DlgSettingsItems::TestStateText;

// Each row pairs an item with the text key of its caption; OnInit applies all of them, so a new
// labelled item needs only a row here.
const struct
{
    DlgSettingsItems::Item item;
    const char* key;
} captions[] = {
    {DlgSettingsItems::OkButton, "GUI_OK"},
    {DlgSettingsItems::CancelButton, "GUI_CANCEL"},
    {DlgSettingsItems::EmailLabel, "STNG_EMAIL"},
    {DlgSettingsItems::EmailNoteText, "STNG_EMAIL_NOTE"},
    {DlgSettingsItems::ViewLabel, "SETTINGS_LBL_VIEWSETTING"},
    {DlgSettingsItems::ProxyLabel, "STNG_PROXY_SERVER"},
    {DlgSettingsItems::ProxyCheck, "STNG_ENABLE_PROXY_SERVER"},
    {DlgSettingsItems::ProxyNoteText, "STNG_PROXY_NOTE"},
    {DlgSettingsItems::ProxyAddressLabel, "STNG_ADDRESS"},
    {DlgSettingsItems::ProxyPortLabel, "STNG_PORT"},
    {DlgSettingsItems::ProxyUserLabel, "STNG_USERNAME"},
    {DlgSettingsItems::ProxyPasswordLabel, "STNG_PASSWORD"},
    {DlgSettingsItems::TestButton, "STNG_TEST"},
    {DlgSettingsItems::LanguageLabel, "STNG_LANGUAGE"},
    {DlgSettingsItems::LanguageNoteText, "SETTINGS_LBL_LANGUAGES"},
};

void Inform(const GS::UniString& text)
{
    Main::ShowMessage(GS::UniString(), text, GS::UniString(), Main::TEXT_OK, GS::UniString(), GS::UniString(),
                      DG_INFORMATION);
}

} // namespace

// m_cancelled is set only by Cancel, so closing through OK returns true.
bool DlgSettings::Show()
{
    m_dialog.Initialize(DialogId, *this, "DlgSettings::OnMessage");
    m_dialog.Show();
    return !m_cancelled;
}

short DlgSettings::OnMessage(VarzoLib::ACUI::DialogMessage message)
{
    switch (message.message)
    {
    case DG_MSG_INIT:
        m_dialogId = message.dialId;
        OnInit();
        return 0;
    case DG_MSG_CLICK:
        switch (message.item)
        {
        case DlgSettingsItems::TestButton:
            TestProxy();
            return 0;
        case DlgSettingsItems::OkButton:
            // Settings are saved before the item is returned and the dialog closes; Test returns 0
            // and leaves the dialog open.
            OnSaveSettings();
            return DlgSettingsItems::OkButton;
        case DlgSettingsItems::CancelButton:
            m_cancelled = true;
            return DlgSettingsItems::CancelButton;
        default:
            return 0;
        }
    case DG_MSG_CHANGE:
        OnChange(message.item);
        return 0;
    case DG_MSG_ITEMHELP:
        return Main::SetTooltip(message.dialId, message.item, message.data) ? 1 : 0;
    default:
        return 0;
    }
}

void DlgSettings::OnInit()
{
    m_dialogId = DialogId;
    Main::SetDialogsizeFromGRC(m_dialogId);
    const DlgSettingsModel::Values values = DlgSettingsModel::Load();
    // Remembered so the matching language pop-up entry can be preselected below.
    m_languageAtOpening = values.language;

    DGSetDialogTitle(m_dialogId, Main::GetText("SETTINGS_DIALOGNAME"));
    for (const auto& caption : captions)
        Main::TranslateCaption(m_dialogId, caption.key, caption.item);
    // Pop-up entries 1 to 4 take their captions from the model; the stored viewEntry selects one
    // of these positions.
    for (short entry = 1; entry <= 4; ++entry)
        Controls::AddComboboxText(m_dialogId, DlgSettingsItems::ViewPopup,
                                  Main::GetText(DlgSettingsModel::ViewCaptionKey(entry)));

    m_proxyPort = values.proxyPort;
    m_proxyUser = values.proxyUser;
    m_proxyPassword = values.proxyPassword;
    m_proxyAddress = values.proxyAddress;
    Controls::SetText(m_dialogId, DlgSettingsItems::EmailEdit, values.email);
    Controls::SetLong(m_dialogId, DlgSettingsItems::ViewPopup, values.viewEntry);
    Controls::SetLong(m_dialogId, DlgSettingsItems::ProxyPortEdit, m_proxyPort);
    Controls::SetText(m_dialogId, DlgSettingsItems::ProxyUserEdit, m_proxyUser);
    Controls::SetText(m_dialogId, DlgSettingsItems::ProxyPasswordEdit, m_proxyPassword);
    Controls::SetText(m_dialogId, DlgSettingsItems::ProxyAddressEdit, m_proxyAddress);
    Controls::SetLong(m_dialogId, DlgSettingsItems::ProxyCheck, values.proxyEnabled ? 1 : 0);
    // Called after the check box is set, so the proxy items start enabled or disabled to match it.
    EnableProxyItems();

    GS::Array<GS::UniString> installed;
    Main::GetInstalledLanguagesAndCustom(installed);
    for (const DlgSettingsModel::LanguageEntry& entry : DlgSettingsModel::LanguageEntries(installed)) {
        Controls::AddComboboxText(m_dialogId, DlgSettingsItems::LanguagePopup, Main::ToLongLanguageName(entry.code));
        // The count right after appending is the new entry's 1-based position; its user data keeps
        // the model's language number, which SelectedLanguage maps back to a code.
        const short position = DGPopUpGetItemCount(m_dialogId, DlgSettingsItems::LanguagePopup);
        DGPopUpSetItemUserData(m_dialogId, DlgSettingsItems::LanguagePopup, position, entry.number);
        // When no entry matches the opening language, no entry is selected here.
        if (entry.code == m_languageAtOpening)
            Controls::SetLong(m_dialogId, DlgSettingsItems::LanguagePopup, position);
    }
}

void DlgSettings::OnChange(short item)
{
    if (item == DlgSettingsItems::LanguagePopup)
        OnLanguageChange();
    else if (item == DlgSettingsItems::ProxyCheck)
        EnableProxyItems();
}

void DlgSettings::EnableProxyItems()
{
    const bool enabled = Controls::GetLong(m_dialogId, DlgSettingsItems::ProxyCheck) != 0;
    for (short item = firstProxyItem; item <= lastProxyItem; ++item)
        DGSetItemEnable(m_dialogId, item, enabled);
}

GS::UniString DlgSettings::SelectedLanguage() const
{
    const std::int32_t position = Controls::GetComboboxSelectedIndex(m_dialogId, DlgSettingsItems::LanguagePopup);
    // With no entry selected, the model's language 0 is used.
    if (position < 1)
        return DlgSettingsModel::LanguageCode(0);
    const DGUserData number =
        DGPopUpGetItemUserData(m_dialogId, DlgSettingsItems::LanguagePopup, static_cast<short>(position));
    return DlgSettingsModel::LanguageCode(static_cast<std::int32_t>(number));
}

void DlgSettings::OnLanguageChange()
{
    // Only the current language is lowered before the comparisons below.
    const GS::UniString current = Main::usCurrentLanguage.ToLowerCase();
    GS::UniString selected = SelectedLanguage();
    // A failed or cancelled import keeps the current language; the pop-up still shows "custom".
    if (selected != current && selected == "custom" && !ImportCustomLanguage())
        selected = current;
    if (selected == current)
        return;
    // The language is set at once, before OK, and the user is told.
    Main::usCurrentLanguage = selected;
    Inform(Main::GetText("TEXT_LANGUAGE_HAS_CHANGED_HOST"));
}

void DlgSettings::TestProxy()
{
    // Reads the controls as typed rather than the cached or stored values, so a proxy can be
    // tested before it is saved.
    const unsigned port = static_cast<unsigned>(Controls::GetLong(m_dialogId, DlgSettingsItems::ProxyPortEdit));
    const std::wstring user =
        TypeConv::UniString2Wstring(Controls::GetText(m_dialogId, DlgSettingsItems::ProxyUserEdit).Trimmed());
    const std::wstring password =
        TypeConv::UniString2Wstring(Controls::GetText(m_dialogId, DlgSettingsItems::ProxyPasswordEdit).Trimmed());
    const std::wstring address =
        TypeConv::UniString2Wstring(Controls::GetText(m_dialogId, DlgSettingsItems::ProxyAddressEdit).Trimmed());
    // The state text shows the connecting message while the test runs, and is cleared after the
    // result box is dismissed.
    Controls::SetText(m_dialogId, DlgSettingsItems::TestStateText, Main::GetText("TEXT_CONNECT_CONNECTING"));
    const bool connected =
        Main::TestProxy(address, port, user, password) == Korvalith_internal::KV_TestConnectResult::Ok;
    // Any result other than Ok gets the generic connection error.
    Inform(Main::GetText(connected ? "TEXT_CONNECT_TEXT_OK" : "ERROR_KORVALITH_CONNECT_GENERIC_JOIN"));
    Controls::SetText(m_dialogId, DlgSettingsItems::TestStateText, GS::UniString());
}

void DlgSettings::OnSaveSettings()
{
    DlgSettingsModel::Values values;
    values.email = Controls::GetText(m_dialogId, DlgSettingsItems::EmailEdit).Trimmed();
    // Stored as the view pop-up's selected index.
    values.viewEntry = static_cast<short>(Controls::GetComboboxSelectedIndex(m_dialogId, DlgSettingsItems::ViewPopup));
    // The cached proxy members are refreshed from the controls before saving.
    m_proxyPort = Controls::GetLong(m_dialogId, DlgSettingsItems::ProxyPortEdit);
    m_proxyUser = Controls::GetText(m_dialogId, DlgSettingsItems::ProxyUserEdit).Trimmed();
    m_proxyPassword = Controls::GetText(m_dialogId, DlgSettingsItems::ProxyPasswordEdit).Trimmed();
    m_proxyAddress = Controls::GetText(m_dialogId, DlgSettingsItems::ProxyAddressEdit).Trimmed();
    values.proxyPort = m_proxyPort;
    values.proxyUser = m_proxyUser;
    values.proxyPassword = m_proxyPassword;
    values.proxyAddress = m_proxyAddress;
    values.proxyEnabled = Controls::GetLong(m_dialogId, DlgSettingsItems::ProxyCheck) != 0;
    // Saved as the pop-up's current selection, mapped to a code through SelectedLanguage.
    values.language = SelectedLanguage();
    DlgSettingsModel::Save(values);
}
