#pragma once

// Records the stand-in host keeps of what the add-on asked of it.

#include "Guid.h"
#include "UniString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Host {

struct AlertRecord
{
    short type = 0;
    GS::UniString title;
    GS::UniString largeText;
    GS::UniString smallText;
    std::vector<GS::UniString> buttons;
    short answer = 0;
};

struct FileDialogRecord
{
    int type = 0;
    GS::UniString title;
    // Where the dialog opened and the file name it proposed.
    std::string folder;
    GS::UniString proposedName;
    // Per filter, in the order added.
    std::vector<std::string> extensions;
    std::vector<GS::UniString> filterTexts;
    std::vector<int> extensionOptions;
    bool chosen = false;
    std::string path;
    unsigned int filter = 0; // the chosen filter's position
};

// What the user answers the next file dialog.
struct FileAnswer
{
    bool chosen = false;
    std::string path;
    unsigned int filter = 0;
};

struct CallRecord
{
    std::string name;
    std::string detail;
    int result = 0;
};

struct MenuRegistration
{
    short menuResId = 0;
    short promptResId = 0;
    int position = 0;
    std::int32_t flags = 0;
};

// An element of the building model.
struct ModelElement
{
    GS::Guid guid;
    std::int32_t type = 0;
    GS::Guid ifcId;
    GS::Guid externalIfcId;
    double box[6] = {0, 0, 0, 0, 0, 0}; // xMin, yMin, zMin, xMax, yMax, zMax
    short floor = 0;
    bool shownIn3D = true;
    // The name a model file gives it, for scripts and dumps.
    std::string name;
};

// A view database of the model (sections, details, elevations, worksheets ...).
struct ModelDatabase
{
    GS::Guid id;
    std::int32_t type = 0;
    GS::UniString name;
    std::int32_t firstId = 0;
    std::int32_t secondId = 0;
};

struct ProgressRecord
{
    bool open = false;
    GS::UniString title;
    short phases = 0;
    std::vector<GS::UniString> texts;
    std::int32_t maximum = 0;
};

struct MenuItemState
{
    GS::UniString text;
    std::int32_t flags = 0;
};

} // namespace Host
