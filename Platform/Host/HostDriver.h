#pragma once

// The only way tests and the host program act as the user of the stand-in
// host: messages, texts, picks, answers to alerts and file dialogs, menu
// commands and project events, and reading everything back.

#include "ACAPI.h"
#include "DG.h"
#include "HostRecords.h"
#include "TI.h"

#include <functional>
#include <string>
#include <vector>

namespace Host {

using ModalStep = std::function<void(short dialId)>;

class Driver
{
public:
    Driver() = delete;

    // Closes every dialog and forgets resources, records, answers and add-on state.
    static void Reset();
    // Reads a resource file (JSON); false with a reason when it is malformed.
    static bool LoadResources(const std::string& file, std::string* error);
    // The bundle folder ACAPI_GetOwnLocation names; its resource file is loaded when present.
    static bool SetBundleFolder(const std::string& folder, std::string* error);
    static void SetApplication(std::int32_t applicationId, short mainVersion);
    // The next call (of that name or request code such as "SAVE", or any when empty) fails with the code.
    static void FailNextCall(GSErrCode code, const std::string& name = std::string());
    static const std::vector<CallRecord>& Calls();
    static const std::vector<MenuRegistration>& MenuRegistrations();
    static const std::vector<short>& MenuHandlerOrder();
    static GS::UniString MenuItemText(short menuResId, short itemIndex);
    static GSFlags MenuItemFlags(short menuResId, short itemIndex);

    // Chooses a menu command; APIERR_BADID when no handler is installed for it.
    static GSErrCode MenuCommand(short menuResId, short itemIndex = 1);
    // Sends a project event to the subscribed handler when its mask holds it; false otherwise.
    static bool ProjectEvent(API_NotifyEventID event);

    static std::vector<short> OpenDialogs();
    static short PostMessage(short dialId, short message, short item, DGMessageData data = 0);
    // A click; in a modal dialog a non-zero answer closes it with that result. A check box flips its value and a
    // radio button turns on (the others of its group off); either then gets the change message, no click.
    // Clicks, texts, values and picks on a hidden or disabled item do nothing.
    static short Click(short dialId, short item);
    static void SetText(short dialId, short item, const GS::UniString& text);
    static void SetValue(short dialId, short item, double value);
    static void Pick(short dialId, short item, short row);
    // Asks the dialog for an item's tool tip, the pointer over a list row (from 1; 0 none); empty when it set none.
    // The row reaches the dialog only in a list with tool tips per row (help style 1).
    static GS::UniString ToolTip(short dialId, short item, short row = 0);
    // Clicks a list's header button; false when the list has none enabled or is out of reach.
    static bool ClickHeaderButton(short dialId, short item);
    // The list-header messages, their data a DGListMsgData: a click on a header item (from 1), a drag of one to a
    // new position, and a resize that moves the end of the header item's tab field (the fields right of it follow),
    // sent as phase 2. False when the header lacks the item, refuses that action (its flags) or is out of reach.
    static bool ClickHeader(short dialId, short item, short header);
    static bool DragHeader(short dialId, short item, short header, short position);
    static bool ResizeHeader(short dialId, short item, short header, short end);
    // A click on a list row at x within the list: the row is selected (a change message when it was not), then
    // the click message with the position. False for a disabled row or a list out of reach.
    static bool ClickRow(short dialId, short item, short row, short x);
    // Types text into an item character by character; the dialog may refuse each one. Then one change message.
    static void Type(short dialId, short item, const GS::UniString& text);
    // The user clicks the dialog's close box: a palette gets a click on DG_CLOSEBOX and closes on that answer;
    // a modal dialog gets a click on its Cancel button (DG_CANCEL), as if the user had pressed it.
    static void RequestClose(short dialId);
    // The host sends a registered palette a message (1: close); false when none is registered under the id.
    static bool PaletteMessage(std::int32_t referenceID, API_PaletteMessageID message);
    // One idle message to every dialog that turned idle messages on.
    static void Idle();
    // Presses a key; a dialog that registered it as a hot key gets the hot-key message with its id. False otherwise.
    static bool PressHotKey(short dialId, short keyCode, short modifiers);
    static void SetDocked(short dialId, bool docked);
    // The user moves the keyboard focus to a shown, enabled item: the item losing it gets the focus message with
    // data 0, the one gaining it data 1. Item 0: into the dialog but no item; dialog 0: out of every dialog.
    static void Focus(short dialId, short item);
    // The user resizes the dialog: the size keeps to its minimum and grow type; on a change the grow message
    // follows, then the resize message with the kind. False when the size did not change.
    static bool Grow(short dialId, short width, short height, short resizeKind = DG_RSZ_USER);
    // Steps run by the next opening of the modal dialog of the resource.
    static void ScriptModal(short resId, std::vector<ModalStep> steps);
    // Scripts of ScriptModal still waiting for their dialog to open.
    static std::size_t WaitingModalScripts(short resId);

    static void QueueAlertAnswer(short button);
    // The next file dialog returns path, chosen with the filter at that position (from 0).
    static void QueueFileAnswer(const std::string& path, unsigned int filter = 0);
    static void QueueFileCancel();
    // A script's answer: "cancel", or a path optionally followed by a blank and the filter's position
    // (a path ending in a blank and digits needs the position written out). False for an empty text.
    static bool QueueFileAnswerText(const std::string& text);
    static const std::vector<AlertRecord>& Alerts();
    static const std::vector<FileDialogRecord>& FileDialogs();

    // The building model.
    static void AddElement(const ModelElement& element);
    static const std::vector<ModelElement>& Elements();
    static const std::vector<GS::Guid>& Selection();
    static void SetStories(const API_StoryInfo& stories);
    static void SetFrontWindow(const API_WindowInfo& window);
    static const API_WindowInfo& CurrentDatabase();
    static const API_3DProjectionInfo& Projection();
    static void SetProjection(const API_3DProjectionInfo& projection);
    static const API_3DCutPlanesInfo& CutPlanes();
    // No geo-location makes 'GGEO' fail, so callers fall back to the location origin.
    static void SetGeoLocation(bool located, const API_GeoReferenceData& reference, const API_Coord& origin);
    static const API_Box& Zoom();
    static void AddDatabase(const ModelDatabase& database);
    // A marquee selection (type 3 or 4 for a box) and what the 3D image shows (2: the marquee area).
    static void SetMarquee(std::int32_t selectionType, const API_Marquee& marquee, short imageSource);
    static const API_3DStyle& Style();
    static bool CutPlanesShown();
    static const ProgressRecord& Progress();
    static const std::vector<short>& ModelessWindows();
    // The front window's picture (any picture bytes); without one a drawn picture stands in.
    static void SetWindowPicture(const std::vector<unsigned char>& bytes);
    // The next screen grab is taken (true) or cancelled by the user (false).
    static void QueueScreenGrab(bool taken);

    // Reads a building model file (JSON: stories, windows, projection, elements); false with a reason when it
    // is malformed, and the model stays as it was.
    static bool LoadModel(const std::string& file, std::string* error);
    // The element of the model file with that name; false when none.
    static bool FindNamedElement(const std::string& name, GS::Guid& element);
    // Makes these elements the selection, as the user's clicks would.
    static void SetSelection(const std::vector<GS::Guid>& elements);
    // Brings a window to front: "3d", "plan" with a story number, or a view database's name; false when unknown.
    static bool BringToFront(const std::string& window, short story = 0);
    // The front window, camera, selection, cutting planes, 3D style and zoom box as stable text.
    static std::string DumpModel();

    // The clock the time calls read: seconds since 1970 and the milliseconds of that second, until Reset.
    static void SetClock(GSTime seconds, unsigned short milliseconds);

    // The picture of a picture item (row 0) or of a list or list-view row, as PNG bytes; empty for none.
    static std::vector<unsigned char> ItemPicture(short dialId, short item, short row = 0);

    // Where the dialog stands in the window order (-32768: on top) and whether the palette refused a docking kind.
    static short ZPosition(short dialId);
    static bool DockKindRefused(short dialId, short dockKind);

    // The open dialogs as stable text; password items masked.
    static std::string Dump();
    // A list's header items joined by " | ", each followed by its sort arrow: ^ up, v down.
    static std::string HeaderText(short dialId, short item);
    // The same as one HTML page, items at their rectangles.
    static std::string DumpHtml();
    // Receives a line for every alert, file dialog and registration.
    static void SetEventLog(std::function<void(const std::string&)> log);
};

} // namespace Host
