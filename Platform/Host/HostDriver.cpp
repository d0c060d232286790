/*
 * Drives a simulated host for tests: it loads an add-on's JSON resources into the shared State
 * returned by Get(), plays user actions against open dialogs, and reports what the add-on
 * registered or showed. Most user actions first check that the target item is reachable. They then
 * set the item's state through the DG calls and only after that deliver a message with
 * SendMessage, so a handler that reads the item sees the new value. Dump and DumpHtml render every
 * open dialog as plain text or as one HTML page, built from the same item, row and header fields.
 * The other setters and getters seed or read model, window and queued-answer data in State, and
 * Reset clears all of it except the event log.
 */
#include "HostDriver.h"

#include "HostState.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Host {

// Simulated actions deliver their dialog messages through this function, and Click, Type and
// RequestClose act on the value it returns.
short SendMessage(short dialId, short message, short item, DGMessageData data);

namespace {

// Path of the resource file, relative to the folder given to SetBundleFolder.
const char* const resourceFileName = "Contents/Resources/Topiqa.rsrc.json";

// Quotes text for the double-quoted fields of the text dump. A newline becomes the two characters
// backslash and n, and quotes and backslashes get a backslash in front, so each dialog and item
// stays on one line. For example, a"b becomes a\"b.
std::string Escape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out;
}

// Makes text safe inside HTML content and attribute values. Newlines become <br> so multi-line
// item texts keep their breaks in the page.
std::string HtmlEscape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "<br>"; break;
        default: out += c;
        }
    }
    return out;
}

// Standard Base64 with padding, used to embed pictures as data URLs. Each three input bytes become
// four digits. For a short final group the missing bytes count as zero and the unused digits
// become '='. For example, the two bytes 0x4D 0x61 give the chunk 0x4D6100, whose 6-bit groups 19,
// 22, 4 map to "TWE" and then one '='.
std::string Base64(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t chunk = (static_cast<std::uint32_t>(bytes[i]) << 16) |
                                    (i + 1 < bytes.size() ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0u) |
                                    (i + 2 < bytes.size() ? static_cast<std::uint32_t>(bytes[i + 2]) : 0u);
        out += digits[(chunk >> 18) & 63];
        out += digits[(chunk >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[chunk & 63] : '=';
    }
    return out;
}

// Accepts only a JSON integer that fits in a short. A JSON number written with a fraction or
// exponent is not an int to rapidjson, so it fails here as well.
bool ReadShort(const rapidjson::Value& value, short& out)
{
    // The range test keeps the cast below from wrapping, so 40000 is rejected instead of turning
    // into a negative id or size.
    if (!value.IsInt() || value.GetInt() < -32768 || value.GetInt() > 32767)
        return false;
    out = static_cast<short>(value.GetInt());
    return true;
}

// Resource ids are object keys in the JSON, so they arrive as text. strtol must consume the whole
// key: "12" gives 12, while "12a", "" and "99999" are rejected. Leading zeros are allowed, so "05"
// and "5" both name id 5.
bool ReadId(const std::string& text, short& out)
{
    char* end = nullptr;
    const long id = std::strtol(text.c_str(), &end, 10);
    // The empty check is needed because strtol on "" leaves end at the terminator and reports 0.
    if (text.empty() || *end != '\0' || id < -32768 || id > 32767)
        return false;
    out = static_cast<short>(id);
    return true;
}

// Appends rather than replaces, so a second JSON key naming the same id, such as "05" after "5",
// adds its texts after the first key's texts. Any non-string element fails the whole array, and
// the elements read before it stay in out.
bool ReadTexts(const rapidjson::Value& value, std::vector<GS::UniString>& out)
{
    if (!value.IsArray())
        return false;
    for (const auto& text : value.GetArray()) {
        if (!text.IsString())
            return false;
        // The explicit length keeps strings that contain an embedded NUL whole.
        out.emplace_back(std::string(text.GetString(), text.GetStringLength()));
    }
    return true;
}

// Fills a DialogResource from one dialog entry and stops at the first problem, leaving a message
// in error. Title, kind, item text and anchor are optional and are silently ignored when they are
// not strings. Width, height, item kind and the four-number rect are required. Grow and group must
// be numbers when they are present.
bool ReadDialog(const rapidjson::Value& value, DialogResource& dialog, std::string& error)
{
    if (!value.IsObject() || !value.HasMember("items") || !value["items"].IsArray()) {
        error = "a dialog needs an object with items";
        return false;
    }
    if (value.HasMember("title") && value["title"].IsString())
        dialog.title = GS::UniString(value["title"].GetString());
    if (value.HasMember("kind") && value["kind"].IsString())
        dialog.kind = value["kind"].GetString();
    // Width and height must both be present and both fit in a short. A missing height fails even
    // when width is valid.
    if (!value.HasMember("width") || !ReadShort(value["width"], dialog.width) || !value.HasMember("height") ||
        !ReadShort(value["height"], dialog.height)) {
        error = "a dialog needs width and height";
        return false;
    }
    if (value.HasMember("grow") && !ReadShort(value["grow"], dialog.grow)) {
        error = "grow must be a number";
        return false;
    }
    // Items keep their JSON order, which the dumps later number from 1.
    for (const auto& item : value["items"].GetArray()) {
        ItemResource resource;
        if (!item.IsObject() || !item.HasMember("kind") || !item["kind"].IsString() || !item.HasMember("rect") ||
            !item["rect"].IsArray() || item["rect"].Size() != 4) {
            error = "an item needs a kind and a rectangle of four numbers";
            return false;
        }
        resource.kind = item["kind"].GetString();
        // Every coordinate must be a short. The HTML dump reads the four values as left, top,
        // right and bottom.
        for (rapidjson::SizeType i = 0; i < 4; ++i)
            if (!ReadShort(item["rect"][i], resource.rect[i])) {
                error = "an item needs a kind and a rectangle of four numbers";
                return false;
            }
        if (item.HasMember("text") && item["text"].IsString())
            resource.text = GS::UniString(item["text"].GetString());
        if (item.HasMember("anchor") && item["anchor"].IsString())
            resource.anchor = GS::UniString(item["anchor"].GetString());
        if (item.HasMember("group") && !ReadShort(item["group"], resource.group))
        {
            error = "an item's group must be a number";
            return false;
        }
        dialog.items.push_back(resource);
    }
    return true;
}

} // namespace

// Replaces the whole shared State with a fresh one, but carries the event log callback across, so
// a logger installed once survives between tests.
void Driver::Reset()
{
    State& state = Get();
    auto log = state.eventLog;
    state = State();
    state.eventLog = log;
}

// Parses the file completely into a scratch State and copies the four resource maps into the
// shared State only when nothing failed. A bad file therefore leaves the resources loaded earlier
// untouched. The first error found is returned through error when the caller passes one.
bool Driver::LoadResources(const std::string& file, std::string* error)
{
    std::string reason;
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    // Reads the whole file before any check. If the file cannot be opened, the open failure on in
    // is what the check below reports.
    content << in.rdbuf();
    rapidjson::Document document;
    if (!in) {
        reason = "cannot read " + file;
    } else if (document.Parse(content.str().c_str()).HasParseError() || !document.IsObject()) {
        reason = "not a JSON object: " + file;
    } else {
        State fresh;
        // Sections are optional, and unknown top-level keys are ignored. Each section must map id
        // keys to entries.
        const char* const sections[] = {"strings", "menus", "icons", "dialogs"};
        for (const char* section : sections) {
            if (!document.HasMember(section))
                continue;
            if (!document[section].IsObject()) {
                reason = std::string(section) + " must be an object";
                break;
            }
            for (const auto& member : document[section].GetObject()) {
                short id = 0;
                // One bad key aborts the whole load. The inner break and the test after the loop
                // also stop the outer loop over sections.
                if (!ReadId(member.name.GetString(), id)) {
                    reason = std::string("bad resource id in ") + section + ": " + member.name.GetString();
                    break;
                }
                bool good = true;
                const std::string name(section);
                if (name == "strings")
                    good = ReadTexts(member.value, fresh.strings[id]);
                else if (name == "menus")
                    good = ReadTexts(member.value, fresh.menus[id]);
                else if (name == "icons") {
                    // An icon entry is a file name. IconHtml resolves it later against the bundle
                    // folder.
                    good = member.value.IsString();
                    if (good)
                        fresh.icons[id] = member.value.GetString();
                } else {
                    DialogResource dialog;
                    dialog.id = id;
                    // ReadDialog writes its own message into reason on failure. The bad dialog is
                    // still stored in fresh, but fresh is discarded when reason is set.
                    good = ReadDialog(member.value, dialog, reason);
                    fresh.dialogs[id] = dialog;
                }
                if (!good) {
                    // Entries that did not set a message themselves, such as strings, menus and
                    // icons, get a generic one naming the section and key.
                    if (reason.empty())
                        reason = std::string("bad entry in ") + section + ": " + member.name.GetString();
                    break;
                }
            }
            if (!reason.empty())
                break;
        }
        if (reason.empty()) {
            State& state = Get();
            // Only these four maps move across, so everything else in the live state, such as open
            // dialogs and registrations, is kept.
            state.strings = fresh.strings;
            state.menus = fresh.menus;
            state.icons = fresh.icons;
            state.dialogs = fresh.dialogs;
            return true;
        }
    }
    if (error != nullptr)
        *error = reason;
    return false;
}

// The folder is recorded even if loading fails, because IconHtml needs it to find icon files. A
// bundle without the resource file counts as success and keeps whatever resources were loaded
// before.
bool Driver::SetBundleFolder(const std::string& folder, std::string* error)
{
    Get().bundleFolder = folder;
    const std::string resources = folder + "/" + resourceFileName;
    std::ifstream probe(resources);
    if (!probe)
        return true;
    return LoadResources(resources, error);
}

void Driver::SetApplication(std::int32_t applicationId, short mainVersion)
{
    Get().applicationId = applicationId;
    Get().mainVersion = mainVersion;
}

// Stores a pending failure code, together with the name of the call it targets, for the host calls
// to check.
void Driver::FailNextCall(GSErrCode code, const std::string& name)
{
    Get().failNext = code;
    Get().failNextName = name;
}

const std::vector<CallRecord>& Driver::Calls()
{
    return Get().calls;
}

const std::vector<MenuRegistration>& Driver::MenuRegistrations()
{
    return Get().menuRegistrations;
}

const std::vector<short>& Driver::MenuHandlerOrder()
{
    return Get().menuHandlerOrder;
}

// Looks an item up by the pair (menu resource id, item index). An item that was never set gives an
// empty string here, and 0 from MenuItemFlags.
GS::UniString Driver::MenuItemText(short menuResId, short itemIndex)
{
    const auto found = Get().menuItems.find({menuResId, itemIndex});
    return found != Get().menuItems.end() ? found->second.text : GS::UniString();
}

GSFlags Driver::MenuItemFlags(short menuResId, short itemIndex)
{
    const auto found = Get().menuItems.find({menuResId, itemIndex});
    return found != Get().menuItems.end() ? found->second.flags : 0;
}

// Runs the handler registered for the menu resource, with the item index in the parameters, and
// returns the handler's result. When no handler is registered for the resource, it returns
// APIERR_BADID without calling anything.
GSErrCode Driver::MenuCommand(short menuResId, short itemIndex)
{
    const auto found = Get().menuHandlers.find(menuResId);
    if (found == Get().menuHandlers.end())
        return APIERR_BADID;
    API_MenuParams params;
    params.menuItemRef.menuResID = menuResId;
    params.menuItemRef.itemIndex = itemIndex;
    return found->second(&params);
}

// Delivers the event only when a handler exists and the event's bit is in the registered mask. The
// return value tells whether the handler ran.
bool Driver::ProjectEvent(API_NotifyEventID event)
{
    State& state = Get();
    if (state.projectEventHandler == nullptr || (state.projectEventMask & event) == 0)
        return false;
    state.projectEventHandler(event, 0);
    return true;
}

// Returns a copy of the ids. Callers that send messages can then loop over it while a handler
// opens or closes dialogs.
std::vector<short> Driver::OpenDialogs()
{
    std::vector<short> ids;
    for (const OpenDialog& dialog : Get().open)
        ids.push_back(dialog.id);
    return ids;
}

short Driver::PostMessage(short dialId, short message, short item, DGMessageData data)
{
    return SendMessage(dialId, message, item, data);
}

namespace {

// A user reaches only items that are shown and enabled.
bool Reachable(short dialId, short item)
{
    // An item that cannot be found counts as reachable, so actions on unknown item numbers still
    // reach the handler.
    const DialogItem* found = FindItem(dialId, item);
    return found == nullptr || (found->enabled && found->visible);
}

} // namespace

// Plain items get a click message, and the handler's return value is passed back. Check boxes and
// radio buttons instead get their value set and then a change message, and the function returns 0.
short Driver::Click(short dialId, short item)
{
    if (!Reachable(dialId, item))
        return 0;
    const DialogItem* found = FindItem(dialId, item);
    const std::string kind = found != nullptr ? found->resource.kind : std::string();
    if (kind != "checkbox" && kind != "radio")
        return SendMessage(dialId, DG_MSG_CLICK, item, 0);
    // A check box flips; a radio button turns on (its group off) and an already chosen one changes nothing.
    if (kind == "radio" && found->value != 0.0)
        return 0;
    // Radio buttons always go to 1 here, because one that is already on returned above. A check
    // box goes from 0 to 1, or from any nonzero value to 0.
    DGSetItemValDouble(dialId, item, kind == "radio" || found->value == 0.0 ? 1.0 : 0.0);
    SendMessage(dialId, DG_MSG_CHANGE, item, 0);
    return 0;
}

// Sets the text directly and then sends one change message, without the per-character filter
// messages that Type sends.
void Driver::SetText(short dialId, short item, const GS::UniString& text)
{
    if (!Reachable(dialId, item))
        return;
    DGSetItemText(dialId, item, text);
    SendMessage(dialId, DG_MSG_CHANGE, item, 0);
}

void Driver::SetValue(short dialId, short item, double value)
{
    if (!Reachable(dialId, item))
        return;
    DGSetItemValDouble(dialId, item, value);
    SendMessage(dialId, DG_MSG_CHANGE, item, 0);
}

// Types one UTF-16 unit at a time. Each unit is first offered to the handler as a filter message,
// and a nonzero answer drops that unit. If the handler rejects 'b' while typing "ab", only 'a' is
// appended, and one change message follows.
void Driver::Type(short dialId, short item, const GS::UniString& text)
{
    if (!Reachable(dialId, item) || FindItem(dialId, item) == nullptr)
        return;
    bool changed = false;
    for (const char16_t unit : text.ToU16()) {
        if (SendMessage(dialId, DG_MSG_FILTERCHAR, item, static_cast<DGMessageData>(unit)) != 0)
            continue;
        // Looked up again for every unit, because the handler may have closed the dialog or
        // changed its items while handling the filter message.
        DialogItem* found = FindItem(dialId, item);
        if (found == nullptr)
            return;
        found->text += unit;
        changed = true;
    }
    // Only one change message is sent, and only when at least one unit was accepted.
    if (changed)
        SendMessage(dialId, DG_MSG_CHANGE, item, 0);
}

// A modal dialog is asked to close through a Cancel click, which its handler answers. A modeless
// dialog gets a close-box click and is closed only if the handler returns DG_CLOSEBOX, so any
// other answer keeps it open.
void Driver::RequestClose(short dialId)
{
    const OpenDialog* dialog = FindOpen(dialId);
    if (dialog == nullptr)
        return;
    if (dialog->modal)
        SendMessage(dialId, DG_MSG_CLICK, DG_CANCEL, 0);
    else if (SendMessage(dialId, DG_MSG_CLICK, DG_CLOSEBOX, 0) == DG_CLOSEBOX)
        DGModelessClose(dialId);
}

// Calls the palette callback registered under this reference id. It returns false when no callback
// is registered.
bool Driver::PaletteMessage(std::int32_t referenceID, API_PaletteMessageID message)
{
    const auto found = Get().paletteCallbacks.find(referenceID);
    if (found == Get().paletteCallbacks.end())
        return false;
    found->second(referenceID, message, 0);
    return true;
}

// Selects the row through DG and then reports the change. There is no row range check here.
void Driver::Pick(short dialId, short item, short row)
{
    if (!Reachable(dialId, item))
        return;
    DGListSelectItem(dialId, item, row);
    SendMessage(dialId, DG_MSG_CHANGE, item, 0);
}

GS::UniString Driver::ToolTip(short dialId, short item, short row)
{
    DGToolTipData record;
    record.dialogId = dialId;
    record.item = item;
    if (DGListGetHelpStyle(dialId, item) == 1 && row >= 1 && row <= DGListGetItemCount(dialId, item))
        record.row = row;
    SendMessage(dialId, DG_MSG_ITEMHELP, item, reinterpret_cast<DGMessageData>(&record));
    return record.tooltipText;
}

namespace {

// A list-header message to a shown, enabled list whose header has the item and lets the user do this.
bool SendHeaderMessage(short dialId, short item, short message, std::int32_t flag, DGListMsgData record)
{
    const DialogItem* found = FindItem(dialId, item);
    // The header index must be between 1 and the number of header items, and the list must allow
    // this action through the given header flag. Otherwise no message is sent.
    if (found == nullptr || !Reachable(dialId, item) || (found->headerFlags & flag) == 0 || record.headerItem < 1
        || static_cast<std::size_t>(record.headerItem) > found->headers.size())
        return false;
    SendMessage(dialId, message, item, reinterpret_cast<DGMessageData>(&record));
    return true;
}

} // namespace

// The button must be enabled through DG and the list reachable. The message carries a default
// record with no header index.
bool Driver::ClickHeaderButton(short dialId, short item)
{
    if (!DGListIsHeaderButtonEnabled(dialId, item) || !Reachable(dialId, item))
        return false;
    DGListMsgData record;
    SendMessage(dialId, DG_MSG_LISTHEADERBUTTONCLICK, item, reinterpret_cast<DGMessageData>(&record));
    return true;
}

bool Driver::ClickHeader(short dialId, short item, short header)
{
    DGListMsgData record;
    record.headerItem = header;
    return SendHeaderMessage(dialId, item, DG_MSG_LISTHEADERCLICK, DG_LIST_HEADER_CLICKABLE, record);
}

// The target position must lie in 1..header count as DG reports it. SendHeaderMessage then checks
// the dragged header and the drag flag.
bool Driver::DragHeader(short dialId, short item, short header, short position)
{
    if (position < 1 || position > DGListGetHeaderItemCount(dialId, item))
        return false;
    DGListMsgData record;
    record.headerItem = header;
    record.newPos = position;
    return SendHeaderMessage(dialId, item, DG_MSG_LISTHEADERDRAG, DG_LIST_HEADER_DRAGGABLE, record);
}

// Moves the right edge of a header's tab field to end and then reports a finished resize. The new
// end must lie right of the field's begin, so a field cannot shrink to zero width.
bool Driver::ResizeHeader(short dialId, short item, short header, short end)
{
    DialogItem* found = FindItem(dialId, item);
    if (found == nullptr || (found->headerFlags & DG_LIST_HEADER_RESIZABLE) == 0 || !Reachable(dialId, item)
        || header < 1 || static_cast<std::size_t>(header) > found->tabFields.size()
        || end <= found->tabFields[header - 1].begin)
        return false;
    // The fields right of the edge move with it.
    const short shift = static_cast<short>(end - found->tabFields[header - 1].end);
    // With fields [0,50], [50,100], [100,150], resizing header 1 to end 70 gives a shift of 20.
    // The fields then become [0,70], [70,120], [120,170].
    found->tabFields[header - 1].end = end;
    for (std::size_t field = header; field < found->tabFields.size(); ++field)
    {
        found->tabFields[field].begin = static_cast<short>(found->tabFields[field].begin + shift);
        found->tabFields[field].end = static_cast<short>(found->tabFields[field].end + shift);
    }
    DGListMsgData record;
    record.headerItem = header;
    record.resizePhase = 2;
    return SendHeaderMessage(dialId, item, DG_MSG_LISTHEADERRESIZE, DG_LIST_HEADER_RESIZABLE, record);
}

// Selects the row first and reports a change only when it is not already the first selected row.
// It then always sends a click carrying the horizontal position, so a second click on the same row
// gives a click with no change.
bool Driver::ClickRow(short dialId, short item, short row, short x)
{
    if (!Reachable(dialId, item) || !DGListIsItemEnabled(dialId, item, row))
        return false;
    if (DGListGetSelected(dialId, item, 1) != row)
    {
        DGListSelectItem(dialId, item, row);
        SendMessage(dialId, DG_MSG_CHANGE, item, 0);
    }
    DGListMsgData record;
    record.xPos = x;
    SendMessage(dialId, DG_MSG_CLICK, item, reinterpret_cast<DGMessageData>(&record));
    return true;
}

void Driver::Idle()
{
    // Works on a copy of the ids and finds each dialog again, because a null message may close
    // dialogs. Only dialogs that asked for idle messages get one.
    for (const short id : OpenDialogs()) {
        const OpenDialog* dialog = FindOpen(id);
        if (dialog != nullptr && dialog->idleMessages)
            SendMessage(id, DG_MSG_NULL, 0, 0);
    }
}

// Hot keys are matched by key code and modifiers together. The message carries the 1-based
// position of the match in the dialog's registration order, and the first match wins.
bool Driver::PressHotKey(short dialId, short keyCode, short modifiers)
{
    const OpenDialog* dialog = FindOpen(dialId);
    if (dialog == nullptr)
        return false;
    for (std::size_t i = 0; i < dialog->hotKeys.size(); ++i)
        if (dialog->hotKeys[i] == std::make_pair(keyCode, modifiers)) {
            SendMessage(dialId, DG_MSG_HOTKEY, 0, static_cast<DGMessageData>(i + 1));
            return true;
        }
    return false;
}

void Driver::SetDocked(short dialId, bool docked)
{
    if (OpenDialog* dialog = FindOpen(dialId))
        dialog->docked = docked;
}

// Moves keyboard focus. A dialog id of 0 takes focus away from every dialog. An item of 0 focuses
// the dialog without an item. Focusing a closed dialog, or a missing or unreachable item, does
// nothing, and so does asking for the current focus.
void Driver::Focus(short dialId, short item)
{
    if (dialId != 0
        && (FindOpen(dialId) == nullptr
            || (item != 0 && (FindItem(dialId, item) == nullptr || !Reachable(dialId, item)))))
        return;
    short oldDialog = 0;
    short oldItem = 0;
    DGGetKeyboardFocus(&oldDialog, &oldItem);
    if (oldDialog == dialId && oldItem == item)
        return;
    // The target is recorded in the dialog before any message goes out, so handlers that query
    // focus see the new item.
    if (dialId != 0)
        FindOpen(dialId)->focus = item;
    TakeKeyboardFocus(dialId);
    // The old item is told it lost focus (data 0) before the new item is told it gained focus
    // (data 1).
    if (oldItem != 0)
        SendMessage(oldDialog, DG_MSG_FOCUS, oldItem, 0);
    if (item != 0)
        SendMessage(dialId, DG_MSG_FOCUS, item, 1);
}

// Resizes a dialog as a user would drag it. Bit 1 of grow lets the width change and bit 2 the
// height, and each value is raised to its minimum. With grow 1, a minimum width of 200 and a
// request of 150 by 999, the result is width 200 and the old height. It returns false, with no
// message, when the size would not change.
bool Driver::Grow(short dialId, short width, short height, short resizeKind)
{
    OpenDialog* dialog = FindOpen(dialId);
    if (dialog == nullptr)
        return false;
    const short newWidth = (dialog->grow & 1) != 0 ? std::max(width, dialog->minWidth) : dialog->width;
    const short newHeight = (dialog->grow & 2) != 0 ? std::max(height, dialog->minHeight) : dialog->height;
    if (newWidth == dialog->width && newHeight == dialog->height)
        return false;
    DGSetDialogClientSize(dialId, newWidth, newHeight, 1, true);
    // The kind passes through uint16_t, so a negative kind reaches the handler as its 16-bit
    // pattern rather than sign-extended. For example, -1 arrives as 65535.
    SendMessage(dialId, DG_MSG_RESIZE, 0, static_cast<DGMessageData>(static_cast<std::uint16_t>(resizeKind)));
    return true;
}

// Fixes the clock the host reports. clockSet records that a time was given.
void Driver::SetClock(GSTime seconds, unsigned short milliseconds)
{
    State& state = Get();
    state.clockSet = true;
    state.clockSeconds = seconds;
    state.clockMilliseconds = milliseconds;
}

// Queues one scripted run per call for a modal dialog resource. Repeated calls for the same
// resource stack up, and WaitingModalScripts counts those still queued.
void Driver::ScriptModal(short resId, std::vector<ModalStep> steps)
{
    Get().modalScripts[resId].push_back(std::move(steps));
}

std::size_t Driver::WaitingModalScripts(short resId)
{
    const auto found = Get().modalScripts.find(resId);
    return found == Get().modalScripts.end() ? 0 : found->second.size();
}

// Queued answers are kept in call order.
void Driver::QueueAlertAnswer(short button)
{
    Get().alertAnswers.push_back(button);
}

void Driver::QueueFileAnswer(const std::string& path, unsigned int filter)
{
    Get().fileAnswers.push_back(FileAnswer{true, path, filter});
}

// A default FileAnswer, unlike QueueFileAnswer's, has no path and its first field left at its
// default, standing for a cancelled file dialog.
void Driver::QueueFileCancel() { Get().fileAnswers.push_back(FileAnswer{}); }

const std::vector<AlertRecord>& Driver::Alerts()
{
    return Get().alerts;
}

const std::vector<FileDialogRecord>& Driver::FileDialogs()
{
    return Get().fileDialogs;
}

namespace {

// Password fields show a fixed eight asterisks whatever their length, or nothing when empty, so
// the dumps never reveal the text.
std::string ShownText(const DialogItem& item)
{
    if (item.resource.kind == "password")
        return item.text.IsEmpty() ? std::string() : std::string("********");
    return item.text.ToUtf8();
}

// A row's text, or its tab texts joined when it has any.
std::string RowText(const ListRow& row)
{
    // Separators render as --- whatever text they hold. Tab texts are joined with " | ", so tabs
    // "A" and "B" give "A | B".
    if (row.separator)
        return "---";
    if (row.tabs.empty())
        return row.text.ToUtf8();
    std::string joined;
    for (std::size_t i = 0; i < row.tabs.size(); ++i)
        joined += (i == 0 ? "" : " | ") + row.tabs[i].ToUtf8();
    return joined;
}

std::string Number(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Colours left at black count as unset.
bool ColorSet(const DG_Color& color) { return !(color == DG_Color()); }

// Prints the raw channel values, unlike CssColor, which scales them.
std::string ColorText(const DG_Color& color)
{
    return std::to_string(color.red) + "," + std::to_string(color.green) + "," + std::to_string(color.blue);
}

// A row's icons, pop-up style and colours, as the text dump shows them.
std::string RowAttributes(const ListRow& row)
{
    std::string out;
    if (row.icon != 0)
        out += " icon " + std::to_string(row.icon);
    // Tab icons are numbered from 1 and only nonzero ones are listed. An icon 7 in the second
    // field prints as "icon 2:7".
    for (std::size_t field = 0; field < row.tabIcons.size(); ++field)
        if (row.tabIcons[field] != 0)
            out += " icon " + std::to_string(field + 1) + ":" + std::to_string(row.tabIcons[field]);
    if (row.style != 0)
        out += " style " + std::to_string(row.style);
    if (!row.enabled)
        out += " disabled";
    if (ColorSet(row.color))
        out += " color " + ColorText(row.color);
    if (ColorSet(row.background))
        out += " background " + ColorText(row.background);
    return out;
}

// A list counts as having a header if any header field is set, even with no header items. This is
// what makes the dumps print a header line for it.
bool HasHeader(const DialogItem& item)
{
    return !item.headers.empty() || item.headerFlags != 0 || item.headerButtonIcon != 0 || item.headerButtonEnabled;
}

} // namespace

// Row 0 means the item's own picture, and rows 1..row count mean a row's picture. Anything else,
// or an unknown item, gives an empty vector.
std::vector<unsigned char> Driver::ItemPicture(short dialId, short item, short row)
{
    const DialogItem* found = FindItem(dialId, item);
    if (found == nullptr)
        return {};
    if (row == 0)
        return found->picture;
    if (row < 1 || static_cast<std::size_t>(row) > found->rows.size())
        return {};
    return found->rows[row - 1].picture;
}

short Driver::ZPosition(short dialId)
{
    const OpenDialog* dialog = FindOpen(dialId);
    return dialog != nullptr ? dialog->zPosition : 0;
}

// Only dock kinds 0 to 3 index the array. Out-of-range kinds, and closed dialogs, count as not
// refused.
bool Driver::DockKindRefused(short dialId, short dockKind)
{
    const OpenDialog* dialog = FindOpen(dialId);
    return dialog != nullptr && dockKind >= 0 && dockKind <= 3 && dialog->dockKindDisabled[dockKind];
}

// One line per open dialog, then one indented line per item numbered from 1. Header and row lines
// follow each item, with "* " on the selected row and "- " on the others. Values, colours and
// flags appear only when they differ from their defaults, which keeps the dumps short.
std::string Driver::Dump()
{
    std::ostringstream out;
    for (const OpenDialog& dialog : Get().open) {
        out << "dialog " << dialog.id << (dialog.modal ? " modal" : " palette") << " \"" << Escape(dialog.title.ToUtf8())
            << "\" size " << dialog.width << "x" << dialog.height;
        // Modal dialogs have no status or docking, so only palettes print them.
        if (!dialog.modal)
            out << " status " << dialog.status << (dialog.docked ? " docked" : "");
        out << "\n";
        for (std::size_t i = 0; i < dialog.items.size(); ++i) {
            const DialogItem& item = dialog.items[i];
            const short* r = item.rect;
            out << "  " << (i + 1) << " " << item.resource.kind << " [" << r[0] << "," << r[1] << "," << r[2] << ","
                << r[3] << "] \"" << Escape(ShownText(item)) << "\"";
            if (item.value != 0.0)
                out << " value " << Number(item.value);
            if (!item.enabled)
                out << " disabled";
            if (!item.visible)
                out << " hidden";
            if (item.image != 0)
                out << " image " << item.image;
            if (!item.picture.empty())
                out << " picture " << item.pictureWidth << "x" << item.pictureHeight;
            if (ColorSet(item.textColor))
                out << " color " << ColorText(item.textColor);
            if (item.helpStyle != 0)
                out << " help style " << item.helpStyle;
            out << "\n";
            if (HasHeader(item))
            {
                out << "    header";
                for (const HeaderItem& header : item.headers)
                    out << " \"" << Escape(header.text.ToUtf8()) << "\"" << (header.arrow == 1 ? "^" : "")
                        << (header.arrow == 2 ? "v" : "");
                if (item.headerFlags != 0)
                    out << " flags " << item.headerFlags;
                if (item.headerButtonIcon != 0 || item.headerButtonEnabled)
                    out << " button " << item.headerButtonModule << ":" << item.headerButtonIcon
                        << (item.headerButtonEnabled ? " enabled" : " disabled");
                out << "\n";
            }
            for (std::size_t row = 0; row < item.rows.size(); ++row)
                out << "    " << (static_cast<short>(row + 1) == item.selected ? "* " : "- ") << (row + 1) << " \""
                    << Escape(RowText(item.rows[row])) << "\"" << RowAttributes(item.rows[row]) << "\n";
        }
    }
    return out.str();
}

namespace {

// Keeps the high byte of each channel, so a channel of 0xFFFF becomes ff and 0x8000 becomes 80.
// The buffer holds the '#', six digits and the terminator.
std::string CssColor(const DG_Color& color)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", color.red >> 8, color.green >> 8, color.blue >> 8);
    return text;
}

// An icon of the add-on's resources, its picture embedded when its file can be read; else a labelled box.
std::string IconHtml(short iconResId)
{
    // Icons are looked up among the loaded resources.
    const auto icon = Get().icons.find(iconResId);
    if (icon != Get().icons.end())
    {
        const std::string& name = icon->second;
        // An absolute or empty name is used as it stands. Any other name is read from the bundle's
        // Contents/Resources folder.
        std::ifstream in(name.empty() || name[0] == '/' ? name : Get().bundleFolder + "/Contents/Resources/" + name,
                         std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // An unreadable or empty file falls through to the placeholder box, which shows the id.
        if (!bytes.empty())
            return "<img class=\"icon\" alt=\"" + std::to_string(iconResId) + "\" src=\"data:image/png;base64,"
                   + Base64(bytes) + "\">";
    }
    return "<span class=\"icon missing\" title=\"icon " + std::to_string(iconResId) + "\">" + std::to_string(iconResId)
           + "</span>";
}

// The left edge and width of a list's tab field (from 1), or false when it has none.
bool FieldBox(const DialogItem& item, std::size_t field, short& left, short& width)
{
    // Fields are numbered from 1. Field 0 and fields past the list's tab fields have no box.
    if (field < 1 || field > item.tabFields.size())
        return false;
    left = item.tabFields[field - 1].begin;
    width = static_cast<short>(item.tabFields[field - 1].end - item.tabFields[field - 1].begin);
    return true;
}

// One cell at its tab field's place, or in the flow when the list has no such field.
std::string TabCell(const DialogItem& item, std::size_t field, const std::string& content)
{
    short left = 0;
    short width = 0;
    if (!FieldBox(item, field, left, width))
        return "<span class=\"cell\">" + content + "</span>";
    return "<span class=\"cell tab\" style=\"left:" + std::to_string(left) + "px;width:" + std::to_string(width)
           + "px\">" + content + "</span>";
}

void HeaderHtml(std::ostream& out, const DialogItem& item)
{
    out << "<div class=\"header\" title=\"header flags " << item.headerFlags << "\">";
    for (std::size_t i = 0; i < item.headers.size(); ++i)
    {
        const HeaderItem& header = item.headers[i];
        out << TabCell(item, i + 1,
                       HtmlEscape(header.text.ToUtf8()) + (header.arrow == 1 ? " &#9650;" : "")
                           + (header.arrow == 2 ? " &#9660;" : ""));
    }
    // The button shows its icon only for a nonnegative module and a nonzero icon, and otherwise
    // shows a menu glyph. Its module and icon always go in the title.
    if (item.headerButtonIcon != 0 || item.headerButtonEnabled)
        out << "<span class=\"hbutton" << (item.headerButtonEnabled ? "" : " disabled") << "\" title=\"icon "
            << item.headerButtonModule << ":" << item.headerButtonIcon << "\">"
            << (item.headerButtonModule >= 0 && item.headerButtonIcon != 0 ? IconHtml(item.headerButtonIcon)
                                                                           : std::string("&#9776;"))
            << "</span>";
    out << "</div>";
}

void RowHtml(std::ostream& out, const DialogItem& item, std::size_t index)
{
    const ListRow& row = item.rows[index];
    std::string style;
    // Disabled grey wins over the row's own text colour, and the selection background wins over
    // the row's background.
    if (!row.enabled)
        style += "color:#999;";
    else if (ColorSet(row.color))
        style += "color:" + CssColor(row.color) + ";";
    if (static_cast<short>(index + 1) == item.selected)
        style += "background:#9bf;";
    else if (ColorSet(row.background))
        style += "background:" + CssColor(row.background) + ";";
    out << "<div class=\"row\"" << (style.empty() ? "" : " style=\"" + style + "\"") << ">";
    if (row.separator)
        out << "<hr>";
    else if (row.tabs.empty() && row.tabIcons.empty())
        out << (row.icon != 0 ? IconHtml(row.icon) : "") << HtmlEscape(row.text.ToUtf8());
    for (std::size_t field = 0; !row.separator && field < std::max(row.tabs.size(), row.tabIcons.size()); ++field)
    {
        const short icon = field < row.tabIcons.size() ? row.tabIcons[field] : 0;
        out << TabCell(item, field + 1,
                       (icon != 0 ? IconHtml(icon) : "")
                           + (field < row.tabs.size() ? HtmlEscape(row.tabs[field].ToUtf8()) : std::string()));
    }
    if (!row.picture.empty())
        out << "<img alt=\"picture\" src=\"data:image/png;base64," << Base64(row.picture) << "\">";
    out << "</div>";
}

// An item's content: a pop-up closed on its choice, a check box with its mark, lists with header and rows.
void ItemHtml(std::ostream& out, const DialogItem& item)
{
    const std::string& kind = item.resource.kind;
    if (kind == "popup")
    {
        // A pop-up shows only its chosen row, or nothing when the selection is 0 or out of range.
        // It returns early, so pictures, images and the row list are not drawn.
        const ListRow* chosen = item.selected >= 1 && static_cast<std::size_t>(item.selected) <= item.rows.size()
                                    ? &item.rows[item.selected - 1]
                                    : nullptr;
        if (chosen != nullptr && chosen->icon != 0)
            out << IconHtml(chosen->icon);
        out << (chosen != nullptr ? HtmlEscape(RowText(*chosen)) : std::string())
            << "<span class=\"drop\">&#9662;</span>";
        return;
    }
    if (kind == "checkbox" || kind == "radio")
        out << (item.value != 0.0 ? "&#9745; " : "&#9744; ") << HtmlEscape(ShownText(item));
    else
    {
        out << HtmlEscape(ShownText(item));
        if (item.value != 0.0)
            out << " [" << Number(item.value) << "]";
    }
    if (item.image != 0)
        out << " " << IconHtml(item.image);
    if (!item.picture.empty())
        out << "<img alt=\"picture\" style=\"max-width:100%;max-height:100%\" src=\"data:image/png;base64,"
            << Base64(item.picture) << "\">";
    if (HasHeader(item))
        HeaderHtml(out, item);
    for (std::size_t row = 0; row < item.rows.size(); ++row)
        RowHtml(out, item, row);
}

} // namespace

// Builds the header line from the DG queries, not from stored fields, so it shows what DG reports.
// Headers are joined by " | ", with ^ or v added for arrow types 1 and 2.
std::string Driver::HeaderText(short dialId, short item)
{
    std::string text;
    for (short header = 1; header <= DGListGetHeaderItemCount(dialId, item); ++header)
    {
        const short arrow = DGListGetHeaderItemArrowType(dialId, item, header);
        text += (header > 1 ? " | " : "") + DGListGetHeaderItemText(dialId, item, header).ToUtf8()
                + (arrow == 1   ? "^"
                   : arrow == 2 ? "v"
                                : "");
    }
    return text;
}

// Writes one self-contained page, with its styles inline and pictures as data URLs, so the file
// can be opened on its own.
std::string Driver::DumpHtml()
{
    std::ostringstream out;
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Topiqa dialogs</title>\n"
           "<style>.dialog{position:relative;border:1px solid #444;margin:16px;background:#eee;font:12px sans-serif}"
           ".item{position:absolute;overflow:hidden;border:1px dotted #999;box-sizing:border-box}"
           ".disabled{color:#999}.title{background:#446;color:#fff;padding:2px}"
           ".popup{border:1px solid #888;background:#fff;padding:1px 14px 1px 2px}"
           ".drop{position:absolute;right:2px}.list{background:#fff}"
           ".header{position:relative;height:16px;background:#ddd;border-bottom:1px solid #999}"
           ".row{position:relative;min-height:16px;white-space:nowrap}.row hr{margin:7px 0}"
           ".cell{padding-right:4px}.tab{position:absolute;top:0;overflow:hidden;white-space:nowrap}"
           ".header .tab{border-right:1px solid #999;box-sizing:border-box;padding-left:2px}"
           ".hbutton{position:absolute;right:0;top:0;width:16px;text-align:center;background:#ccc}"
           ".icon{width:12px;height:12px;vertical-align:middle;margin-right:2px}"
           ".missing{display:inline-block;border:1px solid #888;font-size:7px;line-height:12px;overflow:hidden}"
           "</style></head><body>\n";
    for (const OpenDialog& dialog : Get().open) {
        out << "<div class=\"title\">" << dialog.id << " " << HtmlEscape(dialog.title.ToUtf8()) << "</div>\n"
            << "<div class=\"dialog\" style=\"width:" << dialog.width << "px;height:" << dialog.height << "px\">\n";
        for (const DialogItem& item : dialog.items) {
            // Hidden items are left out of the page entirely, while disabled ones are drawn grey.
            if (!item.visible)
                continue;
            const short* r = item.rect;
            // Item rects are placed as left, top, right and bottom, so the rect [10,20,110,40]
            // becomes a box at 10,20 that is 100 by 20 pixels.
            out << "<div class=\"item " << item.resource.kind << (item.enabled ? "" : " disabled")
                << "\" style=\"left:" << r[0] << "px;top:" << r[1] << "px;width:" << (r[2] - r[0])
                << "px;height:" << (r[3] - r[1]) << "px"
                << (ColorSet(item.textColor) ? ";color:" + CssColor(item.textColor) : std::string()) << "\" title=\""
                << HtmlEscape(item.resource.kind) << "\">";
            ItemHtml(out, item);
            out << "</div>\n";
        }
        out << "</div>\n";
    }
    out << "</body></html>\n";
    return out.str();
}

// The index maps each guid to its element's position in elements. emplace keeps an existing key,
// so a repeated guid still adds a second element while the index keeps pointing at the first.
void Driver::AddElement(const ModelElement& element)
{
    State& state = Get();
    state.elementIndex.emplace(element.guid, state.elements.size());
    state.elements.push_back(element);
}

const std::vector<ModelElement>& Driver::Elements()
{
    return Get().elements;
}

const std::vector<GS::Guid>& Driver::Selection()
{
    return Get().selection;
}

void Driver::SetStories(const API_StoryInfo& stories)
{
    Get().stories = stories;
}

void Driver::SetFrontWindow(const API_WindowInfo& window)
{
    Get().frontWindow = window;
}

const API_WindowInfo& Driver::CurrentDatabase()
{
    return Get().database;
}

const API_3DProjectionInfo& Driver::Projection()
{
    return Get().projection;
}

void Driver::SetProjection(const API_3DProjectionInfo& projection)
{
    Get().projection = projection;
}

const API_3DCutPlanesInfo& Driver::CutPlanes()
{
    return Get().cutPlanes;
}

void Driver::SetGeoLocation(bool located, const API_GeoReferenceData& reference, const API_Coord& origin)
{
    Get().geoLocated = located;
    Get().geoReference = reference;
    Get().locationOrigin = origin;
}

const API_Box& Driver::Zoom()
{
    return Get().zoom;
}

void Driver::AddDatabase(const ModelDatabase& database)
{
    Get().databases.push_back(database);
}

// Besides the selection and the marquee, this also sets the source of the 3D image.
void Driver::SetMarquee(std::int32_t selectionType, const API_Marquee& marquee, short imageSource)
{
    Get().selectionType = selectionType;
    Get().marquee = marquee;
    Get().image3D.source = imageSource;
}

const API_3DStyle& Driver::Style()
{
    return Get().style;
}

bool Driver::CutPlanesShown()
{
    return Get().cutPlanesShown;
}

const ProgressRecord& Driver::Progress()
{
    return Get().progress;
}

const std::vector<short>& Driver::ModelessWindows()
{
    return Get().modelessWindows;
}

void Driver::SetWindowPicture(const std::vector<unsigned char>& bytes)
{
    Get().windowPicture = bytes;
}

void Driver::QueueScreenGrab(bool taken)
{
    Get().screenGrabAnswers.push_back(taken);
}

// Reset keeps this callback, so it needs setting only once.
void Driver::SetEventLog(std::function<void(const std::string&)> log)
{
    Get().eventLog = std::move(log);
}

} // namespace Host
