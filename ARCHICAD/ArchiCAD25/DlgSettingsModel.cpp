/*
 * Converts between the stored settings and what the settings dialog shows. Load reads each setting
 * through CData: texts trimmed, the stored view text mapped to a 1-based pop-up entry, the port
 * text parsed to a number. Save does the reverse and writes the settings. Two static tables
 * underlie the pop-ups: the view entries, indexed by entry minus one, and the language codes with
 * their pop-up numbers.
 */
#include "DlgSettingsModel.h"

#include "CData.h"

#include <cctype>
#include <limits>
#include <string>

namespace {

// Pairs the text key of a view entry's caption with the exact text stored in the settings for it.
struct ViewEntryText
{
    const char* captionKey;
    const char* setting;
};

// Row i is pop-up entry i + 1. The setting texts are compared exactly with stored values, so
// changing one makes old settings fall back to entry 1.
const ViewEntryText viewEntries[] = {
    {"SETTING_VIEW_FROM_ACTIVE_VIEW", "From active view"},
    {"SETTING_VIEW_SHADED_VIEW", "Shaded view"},
    {"SETTING_VIEW_HDDEN_LINE", "Hidden line"},
    {"SETTING_VIEW_WIREFRAME", "Wireframe"},
};
// Must equal the row count of viewEntries; every bounds check on view entries uses it.
const short viewEntryCount = 4;

// The language pop-up in the order its entries are added.
const DlgSettingsModel::LanguageEntry languages[] = {
    {"de", 2}, {"en", 1}, {"es", 3}, {"fr", 4}, {"nl", 5}, {"pt", 6}, {"ja", 7}, {"custom", 8},
};

} // namespace

DlgSettingsModel::Values DlgSettingsModel::Load()
{
    // Called first, as in Save, before any CData getter runs.
    CData::GetSettings();
    Values values;
    values.email = CData::GetLoginName_OFFLINE().Trimmed();
    // An unknown stored view text becomes entry 1.
    values.viewEntry = ViewEntry(CData::GetViewSetting());
    // Example: stored text " 8080x" gives 8080; empty or non-numeric text gives 0.
    values.proxyPort = Port(CData::GetProxyPort());
    values.proxyUser = CData::GetProxyLoginName().Trimmed();
    values.proxyPassword = CData::GetProxyPassword().Trimmed();
    values.proxyAddress = CData::GetProxyService().Trimmed();
    values.proxyEnabled = CData::GetProxyEnabled();
    values.language = CData::GetLanguage();
    return values;
}

bool DlgSettingsModel::Save(const Values& values)
{
    CData::GetSettings();
    CData::SetLoginName_OFFLINE(values.email.Trimmed());
    CData::SetViewSetting(ViewSetting(values.viewEntry));
    // The port goes back as decimal text, so a port read as 0 from empty text is saved as "0".
    CData::SetProxyPort(GS::UniString(std::to_string(values.proxyPort)));
    CData::SetProxyLoginName(values.proxyUser.Trimmed());
    CData::SetProxyPassword(values.proxyPassword.Trimmed());
    CData::SetProxyService(values.proxyAddress.Trimmed());
    CData::SetProxyEnabled(values.proxyEnabled);
    CData::SetLanguage(values.language);
    // The result reflects only the final write; the setters before it report nothing.
    return CData::SaveSettings();
}

const char* DlgSettingsModel::ViewCaptionKey(short entry)
{
    // Entries outside 1 to 4 give an empty key rather than reading past the table.
    return entry >= 1 && entry <= viewEntryCount ? viewEntries[entry - 1].captionKey : "";
}

short DlgSettingsModel::ViewEntry(const GS::UniString& setting)
{
    // The search starts at entry 2 because entry 1 is the fallback anyway. A stored "From active
    // view" and an unknown text both end at 1.
    for (short entry = 2; entry <= viewEntryCount; ++entry)
        if (setting == viewEntries[entry - 1].setting)
            return entry;
    return 1;
}

GS::UniString DlgSettingsModel::ViewSetting(short entry)
{
    // Out-of-range entries are saved as entry 1's text, matching ViewEntry's fallback.
    return entry >= 1 && entry <= viewEntryCount ? viewEntries[entry - 1].setting : viewEntries[0].setting;
}

GS::Array<DlgSettingsModel::LanguageEntry> DlgSettingsModel::LanguageEntries(const GS::Array<GS::UniString>& installed)
{
    GS::Array<LanguageEntry> entries;
    // Entries keep the table's order, not the installed list's order or number order. Example:
    // installed {fr, en} gives en(1), fr(4), custom(8).
    for (const LanguageEntry& language : languages)
        if (language.code == "custom" || installed.Contains(language.code))
            entries.Push(language);
    return entries;
}

GS::UniString DlgSettingsModel::LanguageCode(std::int32_t number)
{
    // Linear search by number; the first match wins.
    for (const LanguageEntry& language : languages)
        if (language.number == number)
            return language.code;
    return "en";
}

std::int32_t DlgSettingsModel::Port(const GS::UniString& text)
{
    const std::string digits = text.Trimmed().ToUtf8();
    std::size_t at = 0;
    // The sign is looked at only at position 0, after trimming, so "- 5" stops at the blank and
    // reads 0.
    const bool negative = at < digits.size() && digits[at] == '-';
    if (at < digits.size() && (digits[at] == '-' || digits[at] == '+'))
        ++at;
    long long value = 0;
    // One past the int32 maximum, so a negative text can reach the int32 minimum exactly.
    const long long limit = static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1;
    // Parsing stops at the first non-digit; "12ab34" reads 12.
    for (; at < digits.size() && std::isdigit(static_cast<unsigned char>(digits[at])) != 0; ++at)
        if (value < limit)
            value = value * 10 + (digits[at] - '0');
    // Example: "99999999999" accumulates past the limit and is capped to 2147483648 here.
    if (value > limit)
        value = limit;
    value = negative ? -value : value;
    // Only a positive value can exceed the maximum. "3000000000" gives 2147483647, while
    // "-3000000000" stays at -2147483648.
    if (value > std::numeric_limits<std::int32_t>::max())
        value = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}
