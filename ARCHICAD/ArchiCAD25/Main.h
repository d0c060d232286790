#pragma once

#include "Array.h"
#include "DG.h"
#include "Location.h"
#include "UniString.h"

#include <string>

// Add-on-wide services of the user interface: language texts, alerts,
// captions and tool tips, language folders, the palette and the work folder.
class Main
{
public:
    Main() = delete;

    static bool bTextsLoaded;
    static GS::UniString usCurrentLanguage;
    static GS::UniString TEXT_OK;
    static GS::UniString TEXT_YES;
    static GS::UniString TEXT_NO;
    static GS::UniString TEXT_CANCEL;
    static GS::UniString strUNZIP_FOLDER;

    // Loads the chosen language completed from English, once; alerts when loading fails.
    static void LoadTexts();
    // The language text of a key; empty before the texts are loaded or for a missing key.
    static GS::UniString GetText(const GS::UniString& key);
    static std::wstring GetTextw(const GS::UniString& key);
    // The text with the first {0} (and {1}) replaced by the arguments.
    static GS::UniString GetText1(const GS::UniString& key, const GS::UniString& a0);
    static GS::UniString GetText2(const GS::UniString& key, const GS::UniString& a0, const GS::UniString& a1);
    static void TranslateCaption(short dialog, const GS::UniString& key, short item);
    // Sets the tool tip of the item from its help anchor's language text; false when there is none.
    static bool SetTooltip(short dialog, short item, DGMessageData& record);
    // False when the record address is 0, else sets its text.
    static bool SetTooltip(DGMessageData& record, const GS::UniString& text);
    static void SetDialogsizeFromGRC(short dialog);
    // An alert with the palette made inactive around it; an empty title is the add-on's name.
    static short ShowMessage(GS::UniString title, const GS::UniString& largeText, const GS::UniString& smallText,
                             const GS::UniString& button1, const GS::UniString& button2, const GS::UniString& button3,
                             short alertType);
    // Opens the main palette; its dialog id, or 0 when there is no palette.
    static short ShowTopiqa(short mode);
    static void ShowInfo();
    static void ShowHelp();

    static GS::UniString GetLanguagesPath(bool withLanguages);
    static GS::UniString GetLanguagePath(bool withLanguages);
    static IO::Location GetCustomLanguagePath();
    static void GetInstalledLanguages(GS::Array<GS::UniString>& codes);
    static void GetInstalledLanguagesAndCustom(GS::Array<GS::UniString>& codes);
    static GS::UniString ToLongLanguageName(const GS::UniString& code);

    static GS::UniString GetCurrentPicturePath();
    static void CreateUnzipFolder();
    static void CreateGUID(std::string& text);
};
