#include "DlgSettings.h"

#include "ACUIControls.h"
#include "DlgSettingsModel.h"
#include "Main.h"
#include "TypeConv.h"

using VarzoLib::ACUI::Controls;
using namespace DlgSettingsItems;

namespace {

// The proxy check box enables the items from the address label to the test state.
const short firstProxyItem = ProxyAddressLabel;
const short lastProxyItem = TestStateText;

const struct
{
    Item item;
    const char* key;
} captions[] = {
    {OkButton, "GUI_OK"},
    {CancelButton, "GUI_CANCEL"},
    {EmailLabel, "STNG_EMAIL"},
    {EmailNoteText, "STNG_EMAIL_NOTE"},
    {ViewLabel, "SETTINGS_LBL_VIEWSETTING"},
    {ProxyLabel, "STNG_PROXY_SERVER"},
    {ProxyCheck, "STNG_ENABLE_PROXY_SERVER"},
    {ProxyNoteText, "STNG_PROXY_NOTE"},
    {ProxyAddressLabel, "STNG_ADDRESS"},
    {ProxyPortLabel, "STNG_PORT"},
    {ProxyUserLabel, "STNG_USERNAME"},
    {ProxyPasswordLabel, "STNG_PASSWORD"},
    {TestButton, "STNG_TEST"},
    {LanguageLabel, "STNG_LANGUAGE"},
    {LanguageNoteText, "SETTINGS_LBL_LANGUAGES"},
};

void Inform(const GS::UniString& text)
{
    Main::ShowMessage(GS::UniString(), text, GS::UniString(), Main::TEXT_OK, GS::UniString(), GS::UniString(),
                      DG_INFORMATION);
}

} // namespace

bool DlgSettings::Show()
{
    m_dialog.Initialize(DialogId, DlgSettings_CB, reinterpret_cast<DGUserData>(this));
    m_dialog.Show();
    return !m_cancelled;
}

short DlgSettings::DlgSettings_CB(short message, short dialId, short item, DGUserData userData, DGMessageData msgData)
{
    DlgSettings* dialog = reinterpret_cast<DlgSettings*>(userData);
    try {
        switch (message) {
        case DG_MSG_INIT:
            dialog->m_dialogId = dialId;
            dialog->OnInit();
            return 0;
        case DG_MSG_CLICK:
            switch (item) {
            case TestButton:
                dialog->TestProxy();
                return 0;
            case OkButton:
                dialog->OnSaveSettings();
                return OkButton;
            case CancelButton:
                dialog->m_cancelled = true;
                return CancelButton;
            default:
                return 0;
            }
        case DG_MSG_CHANGE:
            dialog->OnChange(item);
            return 0;
        case DG_MSG_ITEMHELP:
            return Main::SetTooltip(dialId, item, msgData) ? 1 : 0;
        default:
            return 0;
        }
    } catch (...) {
        // A failed handler ends silently; the dialog stays as it is.
        return 0;
    }
}

void DlgSettings::OnInit()
{
    m_dialogId = DialogId;
    Main::SetDialogsizeFromGRC(m_dialogId);
    const DlgSettingsModel::Values values = DlgSettingsModel::Load();
    m_languageAtOpening = values.language;

    DGSetDialogTitle(m_dialogId, Main::GetText("SETTINGS_DIALOGNAME"));
    for (const auto& caption : captions)
        Main::TranslateCaption(m_dialogId, caption.key, caption.item);
    for (short entry = 1; entry <= 4; ++entry)
        Controls::AddComboboxText(m_dialogId, ViewPopup, Main::GetText(DlgSettingsModel::ViewCaptionKey(entry)));

    m_proxyPort = values.proxyPort;
    m_proxyUser = values.proxyUser;
    m_proxyPassword = values.proxyPassword;
    m_proxyAddress = values.proxyAddress;
    Controls::SetText(m_dialogId, EmailEdit, values.email);
    Controls::SetLong(m_dialogId, ViewPopup, values.viewEntry);
    Controls::SetLong(m_dialogId, ProxyPortEdit, m_proxyPort);
    Controls::SetText(m_dialogId, ProxyUserEdit, m_proxyUser);
    Controls::SetText(m_dialogId, ProxyPasswordEdit, m_proxyPassword);
    Controls::SetText(m_dialogId, ProxyAddressEdit, m_proxyAddress);
    Controls::SetLong(m_dialogId, ProxyCheck, values.proxyEnabled ? 1 : 0);
    EnableProxyItems();

    GS::Array<GS::UniString> installed;
    Main::GetInstalledLanguagesAndCustom(installed);
    for (const DlgSettingsModel::LanguageEntry& entry : DlgSettingsModel::LanguageEntries(installed)) {
        Controls::AddComboboxText(m_dialogId, LanguagePopup, Main::ToLongLanguageName(entry.code));
        const short position = DGPopUpGetItemCount(m_dialogId, LanguagePopup);
        DGPopUpSetItemUserData(m_dialogId, LanguagePopup, position, entry.number);
        if (entry.code == m_languageAtOpening)
            Controls::SetLong(m_dialogId, LanguagePopup, position);
    }
}

void DlgSettings::OnChange(short item)
{
    if (item == LanguagePopup)
        OnLanguageChange();
    else if (item == ProxyCheck)
        EnableProxyItems();
}

void DlgSettings::EnableProxyItems()
{
    const bool enabled = Controls::GetLong(m_dialogId, ProxyCheck) != 0;
    for (short item = firstProxyItem; item <= lastProxyItem; ++item)
        DGSetItemEnable(m_dialogId, item, enabled);
}

GS::UniString DlgSettings::SelectedLanguage() const
{
    const std::int32_t position = Controls::GetComboboxSelectedIndex(m_dialogId, LanguagePopup);
    if (position < 1)
        return DlgSettingsModel::LanguageCode(0);
    const DGUserData number = DGPopUpGetItemUserData(m_dialogId, LanguagePopup, static_cast<short>(position));
    return DlgSettingsModel::LanguageCode(static_cast<std::int32_t>(number));
}

void DlgSettings::OnLanguageChange()
{
    const GS::UniString current = Main::usCurrentLanguage.ToLowerCase();
    GS::UniString selected = SelectedLanguage();
    // A failed or cancelled import keeps the current language; the pop-up still shows "custom".
    if (selected != current && selected == "custom" && !ImportCustomLanguage())
        selected = current;
    if (selected == current)
        return;
    Main::usCurrentLanguage = selected;
    Inform(Main::GetText("TEXT_LANGUAGE_HAS_CHANGED_HOST"));
}

void DlgSettings::TestProxy()
{
    const unsigned port = static_cast<unsigned>(Controls::GetLong(m_dialogId, ProxyPortEdit));
    const std::wstring user = TypeConv::UniString2Wstring(Controls::GetText(m_dialogId, ProxyUserEdit).Trimmed());
    const std::wstring password =
        TypeConv::UniString2Wstring(Controls::GetText(m_dialogId, ProxyPasswordEdit).Trimmed());
    const std::wstring address = TypeConv::UniString2Wstring(Controls::GetText(m_dialogId, ProxyAddressEdit).Trimmed());
    Controls::SetText(m_dialogId, TestStateText, Main::GetText("TEXT_CONNECT_CONNECTING"));
    const bool connected =
        Main::TestProxy(address, port, user, password) == Korvalith_internal::KV_TestConnectResult::Ok;
    Inform(Main::GetText(connected ? "TEXT_CONNECT_TEXT_OK" : "ERROR_KORVALITH_CONNECT_GENERIC_JOIN"));
    Controls::SetText(m_dialogId, TestStateText, GS::UniString());
}

void DlgSettings::OnSaveSettings()
{
    DlgSettingsModel::Values values;
    values.email = Controls::GetText(m_dialogId, EmailEdit).Trimmed();
    values.viewEntry = static_cast<short>(Controls::GetComboboxSelectedIndex(m_dialogId, ViewPopup));
    m_proxyPort = Controls::GetLong(m_dialogId, ProxyPortEdit);
    m_proxyUser = Controls::GetText(m_dialogId, ProxyUserEdit).Trimmed();
    m_proxyPassword = Controls::GetText(m_dialogId, ProxyPasswordEdit).Trimmed();
    m_proxyAddress = Controls::GetText(m_dialogId, ProxyAddressEdit).Trimmed();
    values.proxyPort = m_proxyPort;
    values.proxyUser = m_proxyUser;
    values.proxyPassword = m_proxyPassword;
    values.proxyAddress = m_proxyAddress;
    values.proxyEnabled = Controls::GetLong(m_dialogId, ProxyCheck) != 0;
    values.language = SelectedLanguage();
    DlgSettingsModel::Save(values);
}
