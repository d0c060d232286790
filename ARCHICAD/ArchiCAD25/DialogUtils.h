#pragma once

#include "DlgTopic.h"
#include "KV_User.h"
#include "UniString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TopicData;

// Dialog helpers that the issue editor shares with the main palette.
class DialogUtils
{
public:
    DialogUtils() = delete;

    // Fills an assignee pop-up with the users that may be assigned and the
    // empty and unassigned entries the project's rules ask for; a selection of
    // -1 lets the mode decide which entry is chosen.
    static void FillAssignedToPopUp(Korvalith_internal::KV_Issue* issue, short dialog, short item, short selection,
                                    IssueCreationStatus mode, std::vector<Korvalith_internal::KV_User> users);
    // The editor's camera: saves the front window as the picture and marks a new viewpoint.
    static void CameraPressed(short dialog, const GS::UniString& path, TopicData& data);
    // Shows the picture file in the dialog's item 59 (an alert when it cannot) and notes its time.
    static void SetPicture(const GS::UniString& path, short dialog);
    // The file's modification time in whole seconds since 1970; 0 when it cannot be read.
    static std::int32_t FileTime(const GS::UniString& path);
    // The text cut to at most limit UTF-16 units, never between the halves of a surrogate pair.
    static GS::UniString CutText(const GS::UniString& text, std::size_t limit);
    // An OK alert with the language text of the key.
    static void Alert(const GS::UniString& key);
    // The same alert with a text of its own.
    static void AlertText(const GS::UniString& text);
};
