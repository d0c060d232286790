#pragma once

#include "Array.h"
#include "UniString.h"

#include <cstdint>

// What the settings dialog shows and stores, kept apart from the dialog: the
// values read from the settings at opening, the pop-up tables and the save.
class DlgSettingsModel
{
public:
    struct Values
    {
        GS::UniString email;
        // The view pop-up's entry, 1 to 4.
        short viewEntry = 1;
        std::int32_t proxyPort = 0;
        GS::UniString proxyUser;
        GS::UniString proxyPassword;
        GS::UniString proxyAddress;
        bool proxyEnabled = false;
        GS::UniString language;
    };

    struct LanguageEntry
    {
        GS::UniString code;
        std::int32_t number = 0;
    };

    DlgSettingsModel() = delete;

    // The settings as the dialog shows them: texts trimmed, the port read like atoi.
    static Values Load();
    // Hands every value to the settings and writes the file; false when it could not be written.
    static bool Save(const Values& values);

    // The caption key of a view entry (1 to 4); empty for any other.
    static const char* ViewCaptionKey(short entry);
    // The entry of a stored view setting; 1 for a text that is none of the four.
    static short ViewEntry(const GS::UniString& setting);
    // The stored text of a view entry; entry 1's for any other.
    static GS::UniString ViewSetting(short entry);

    // The language pop-up's entries in their order: the known codes that are
    // installed, then "custom", which is always there.
    static GS::Array<LanguageEntry> LanguageEntries(const GS::Array<GS::UniString>& installed);
    // The code of a language number; "en" for an unknown number.
    static GS::UniString LanguageCode(std::int32_t number);

    // Leading digits of the trimmed text with an optional sign, as atoi reads
    // them, held to the 32-bit range; 0 when there are none.
    static std::int32_t Port(const GS::UniString& text);
};
