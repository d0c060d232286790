#pragma once

// The one state of the stand-in host, shared by the module, the host program
// and the tests through the shared library. Internal to the stand-in.

#include "ACAPI.h"
#include "DG.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Host {

// Hashes a GUID by its bytes.
struct GuidHash
{
    std::size_t operator()(const GS::Guid& guid) const noexcept
    {
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(guid.bytes.data()), guid.bytes.size()));
    }
};

struct ListRow
{
    GS::UniString text;
    DGUserData data = 0;
    std::vector<GS::UniString> tabs;
    std::vector<short> tabIcons;
    short style = 0;
    short icon = 0;
    bool separator = false;
    bool enabled = true;
    DG_Color color;
    DG_Color background;
    std::vector<unsigned char> picture;
};

struct HeaderItem
{
    GS::UniString text;
    short arrow = 0;
    short minSize = 0;
    std::int32_t flags = 0;
};

struct TabField
{
    short begin = 0;
    short end = 0;
    short justification = 0;
    short truncation = 0;
    bool separator = false;
    bool enabled = true;
};

struct ItemResource
{
    std::string kind;
    short rect[4] = {0, 0, 0, 0};
    GS::UniString text;
    GS::UniString anchor;
    // Radio buttons of one group (non-zero) exclude one another.
    short group = 0;
};

struct DialogResource
{
    short id = 0;
    std::string kind;
    GS::UniString title;
    short width = 0;
    short height = 0;
    short grow = 0;
    std::vector<ItemResource> items;
};

struct DialogItem
{
    ItemResource resource;
    GS::UniString text;
    double value = 0.0;
    bool enabled = true;
    bool visible = true;
    std::vector<ListRow> rows;
    short selected = 0;
    short image = 0;
    std::vector<unsigned char> picture;
    std::uint32_t pictureWidth = 0;
    std::uint32_t pictureHeight = 0;
    short rect[4] = {0, 0, 0, 0};
    DG_Color textColor;
    std::int32_t minValue = INT32_MIN;
    std::int32_t maxValue = INT32_MAX;
    std::vector<HeaderItem> headers;
    std::int32_t headerFlags = 0;
    GSResModule headerButtonModule = 0;
    short headerButtonIcon = 0;
    bool headerButtonEnabled = false;
    short helpStyle = 0;
    std::vector<TabField> tabFields;
    bool drawing = true;
    short imageWidth = 0;
    short imageHeight = 0;
    short listItemWidth = 0;
    short listItemHeight = 0;
    // A list's row height.
    short rowHeight = 16;
    // Cells and cell arrays of deleted rows, whose room new rows reuse (cells are emptied when taken).
    std::vector<GS::UniString> spareCells;
    std::vector<std::vector<GS::UniString>> spareTabs;
};

struct OpenDialog
{
    short id = 0;
    bool modal = false;
    bool palette = false;
    bool docked = false;
    short status = DG_ST_ACTIVE;
    DGDialCallBack callback = nullptr;
    DGUserData userData = 0;
    GS::UniString title;
    short width = 0;
    short height = 0;
    short minWidth = 0;
    short minHeight = 0;
    short grow = 0;
    std::vector<DialogItem> items;
    bool ending = false;
    short result = 0;
    short focus = 0;
    // The dialog holds the keyboard focus (at most one does).
    bool keyboardFocus = false;
    bool idleMessages = false;
    std::vector<std::pair<short, short>> hotKeys;
    short zPosition = 0;
    bool dockKindDisabled[4] = {false, false, false, false};
    // The GUID a dockable palette was created with.
    GS::Guid paletteGuid;
};

using ModalStep = std::function<void(short dialId)>;

struct AlertAnswerQueue
{
    std::deque<short> answers;
};

struct State
{
    // Resources of the loaded add-on.
    std::map<short, std::vector<GS::UniString>> strings;
    std::map<short, std::vector<GS::UniString>> menus;
    std::map<short, std::string> icons;
    std::map<short, DialogResource> dialogs;

    // Dialogs now open, in opening order.
    std::vector<OpenDialog> open;
    std::map<short, std::deque<std::vector<ModalStep>>> modalScripts;
    std::deque<short> alertAnswers;
    std::deque<Host::FileAnswer> fileAnswers;
    std::vector<Host::AlertRecord> alerts;
    std::vector<Host::FileDialogRecord> fileDialogs;

    // The add-on's side of the host.
    std::string bundleFolder;
    std::int32_t applicationId = 1;
    short mainVersion = 25;
    short releaseVersion = 0;
    std::int32_t buildNumber = 4000;
    std::vector<Host::CallRecord> calls;
    GSErrCode failNext = 0;
    std::string failNextName;
    std::vector<Host::MenuRegistration> menuRegistrations;
    std::map<short, APIMenuCommandProc*> menuHandlers;
    std::vector<short> menuHandlerOrder;
    APIProjectEventHandlerProc* projectEventHandler = nullptr;
    GSFlags projectEventMask = 0;
    std::map<std::pair<short, short>, Host::MenuItemState> menuItems;

    // The building model.
    std::vector<Host::ModelElement> elements;
    // Each GUID's first element in elements: a capture looks up every selected
    // element, and a model may hold tens of thousands.
    std::unordered_map<GS::Guid, std::size_t, GuidHash> elementIndex;
    std::vector<GS::Guid> selection;
    API_StoryInfo stories;
    API_WindowInfo frontWindow{APIWind_3DModelID, 0, API_DatabaseUnId(), GS::UniString("3D")};
    API_WindowInfo database{APIWind_3DModelID, 0, API_DatabaseUnId(), GS::UniString("3D")};
    std::vector<Host::ModelDatabase> databases;
    API_3DStyle style;
    API_3DWindowInfo window3D;
    API_3DImageInfo image3D;
    bool cutPlanesShown = false;
    std::int32_t selectionType = 0;
    API_Marquee marquee;
    API_3DProjectionInfo projection;
    API_3DCutPlanesInfo cutPlanes;
    bool geoLocated = true;
    API_GeoReferenceData geoReference;
    API_Coord locationOrigin;
    API_Box zoom{0, 0, 10, 10};
    Host::ProgressRecord progress;
    std::vector<unsigned char> windowPicture;
    std::deque<bool> screenGrabAnswers;
    std::vector<short> modelessWindows;
    std::map<std::int32_t, APIPaletteControlCallBackProc*> paletteCallbacks;

    // The clock the time calls read; the system's while not set.
    bool clockSet = false;
    std::int64_t clockSeconds = 0;
    unsigned short clockMilliseconds = 0;

    std::function<void(const std::string&)> eventLog;
};

State& Get();
void Log(const std::string& line);
OpenDialog* FindOpen(short dialId);
// Moves the keyboard focus to the dialog (0: to no dialog).
void TakeKeyboardFocus(short dialId);
DialogItem* FindItem(short dialId, short item);
// Records a call; returns the injected failure when one is pending for its name or its request code.
GSErrCode Record(const std::string& name, const std::string& detail, const std::string& request = std::string());

} // namespace Host
