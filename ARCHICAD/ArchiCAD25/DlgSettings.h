#pragma once

#include "ACUIDialog.h"
#include "Array.h"
#include "DG.h"
#include "Localization.h"
#include "Location.h"
#include "UniString.h"

#include <cstdint>
#include <string>

// The settings dialog's items, numbered as in the resource file.
namespace DlgSettingsItems {
enum Item : short
{
    OkButton = 1,
    CancelButton,
    ButtonSeparator,
    EmailLabel,
    EmailEdit,
    EmailNoteText,
    ViewLabel,
    ViewPopup,
    ProxyLabel,
    ProxyCheck,
    ProxyNoteText,
    ProxyAddressLabel,
    ProxyAddressEdit,
    ProxyPortLabel,
    ProxyPortEdit,
    ProxyUserLabel,
    ProxyUserEdit,
    ProxyPasswordLabel,
    ProxyPasswordEdit,
    TestButton,
    TestStateText,
    LanguageLabel,
    LanguageNoteText,
    LanguagePopup
};
} // namespace DlgSettingsItems

// The modal settings dialog: offline e-mail, 3D style, proxy (with a connection
// test) and language, with the import of a custom language file. What it shows
// and stores is worked out by DlgSettingsModel; this class only moves it between
// the dialog items and the model.
class DlgSettings
{
public:
    static const short DialogId = 32530;
    // Keys listed per group in the import's review message.
    static const std::size_t ReviewKeyLimit = 5;

    DlgSettings() = default;

    // Runs the dialog to its end; true unless it was closed with Cancel.
    bool Show();

    // --- custom language import
    // Asks for a file, then imports it; true when it was copied into place.
    static bool ImportCustomLanguage();
    // The host's open dialog for one text file; an empty location when cancelled.
    static IO::Location OpenDialogImportCustomLanguage();
    // Checks the file against the shipped English file, puts it in place as the
    // custom language (a complete copy replaces the old one) and shows the review.
    static bool ImportCustomLanguage(const IO::Location& file);
    // The keys of a that b lacks, in a's iteration order.
    static GS::Array<std::string> KeysNotFoundInComparedLanguage(const VARZO::Localization::TextTable& a,
                                                                 const VARZO::Localization::TextTable& b);
    // The review message of missing and extra keys; nothing when both are empty.
    static void KeysMissingOrNotFound(const GS::Array<std::string>& missing, const GS::Array<std::string>& extra,
                                      std::size_t limit);
    // "-key\n" for at most limit keys, "...\n" when there are more, then "\n".
    static GS::UniString GetSomeKeys(const GS::Array<std::string>& keys, std::size_t limit);

private:
    friend class VarzoLib::ACUI::Dialog;
    // The host's messages, through the dialog holder's shared callback.
    short OnMessage(VarzoLib::ACUI::DialogMessage message);
    void OnInit();
    void OnChange(short item);
    void OnLanguageChange();
    void EnableProxyItems();
    void TestProxy();
    void OnSaveSettings();
    // The values the dialog's items hold now.
    GS::UniString SelectedLanguage() const;

    VarzoLib::ACUI::Dialog m_dialog;
    short m_dialogId = 0;
    bool m_cancelled = false;
    std::int32_t m_proxyPort = 0;
    GS::UniString m_proxyUser;
    GS::UniString m_proxyPassword;
    GS::UniString m_proxyAddress;
    GS::UniString m_languageAtOpening;
};
