/*
 * Dialog helpers for the issue editor. The assignee pop-up is filled from the project's rules and
 * the user list: fixed entries come first and SortedPopup orders the users after them.
 * CameraPressed saves the picture, then SetPicture shows it and stores its modification time in
 * Main::tPngFileTime. The remaining helpers cut text without splitting surrogate pairs and show OK
 * alerts.
 */
#include "DialogUtils.h"

#include "DroppedException.h"
#include "ACUIControls.h"
#include "ACUIImageControls.h"
#include "Clippingplanes.h"
#include "KV_Field.h"
#include "KV_FieldId.h"
#include "KV_Issue.h"
#include "KV_Message.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "SortedPopup.h"
#include "TopicData.h"
#include "TypeConv.h"
#include "View.h"

#include <sys/stat.h>

using namespace Korvalith_internal;

void DialogUtils::FillAssignedToPopUp(KV_Issue* issue, short dialog, short item, short selection,
                                      IssueCreationStatus mode, std::vector<KV_User> users)
{
    KV_Project* project = dynamic_cast<KV_Project*>(KV_ProjectManager::GetInstance()->GetActiveProject());
    if (project == nullptr)
        return;
    const bool mandatory = project->GetFieldById(KV_FieldId::AssignedTo)->IsMandatory();
    const bool issueHasOwner = issue != nullptr && issue->HasOwner();
    // -2 is also the user data of the unassigned entry, so an ownerless issue being edited selects
    // that entry.
    std::int32_t owner = -2;
    if (mode == EditIssue)
        owner = issueHasOwner ? static_cast<std::int32_t>(issue->GetOwnerIndex()) : -2;
    else
        owner = static_cast<std::int32_t>(project->GetAuthorIndex());

    // Offline, the unassigned entry is always offered. Online with a mandatory field, an empty
    // entry appears only for a new issue with no selection given, and the unassigned entry only
    // when editing an ownerless issue or comment. Otherwise the project decides.
    bool emptyEntry = false;
    bool unassignedEntry = false;
    if (!Main::bOnlineMode)
    {
        unassignedEntry = true;
    }
    else if (mandatory)
    {
        emptyEntry = selection == -1 && mode == NewIssue;
        unassignedEntry = (mode == EditIssue || mode == EditComment) && !issueHasOwner;
    }
    else
    {
        unassignedEntry = project->IsUnassignedIssueAllowed();
    }

    VarzoLib::ACUI::Controls::ClearCombobox(dialog, item);
    // fixed counts the entries above the sorted user list, so SortedPopup inserts the users after
    // them.
    short fixed = 0;
    if (emptyEntry)
    {
        DGPopUpInsertItem(dialog, item, 1);
        DGPopUpSetItemText(dialog, item, 1, GS::UniString());
        DGPopUpSetItemUserData(dialog, item, 1, -1);
        ++fixed;
    }
    if (unassignedEntry)
    {
        // Goes after the empty entry when there is one: position 2 with it, 1 without.
        const short position = static_cast<short>(DGPopUpGetItemCount(dialog, item) + 1);
        DGPopUpInsertItem(dialog, item, position);
        DGPopUpSetItemText(dialog, item, position, Main::GetText("GUI_UNASSIGNED"));
        DGPopUpSetItemUserData(dialog, item, position, -2);
        ++fixed;
    }

    Main::GetProjectUsers();

    bool ownerInError = false;
    // On an edited issue, an active error with code 10 hides the current owner from the list.
    if (mode == EditIssue && issue != nullptr && issue->HasActiveError())
        ownerInError = issue->GetActiveError()->GetCode() == KV_MessageCode(10);

    if (selection == -1)
    {
        // With no selection given, editing an ownerless issue selects -2 and other edits select
        // owner. For a new issue: offline picks the author, online with a mandatory field picks
        // nothing, otherwise the responsible user if they may own issues, else the author.
        if (mode != NewIssue)
            selection = static_cast<short>(mode != NewIssue && issue != nullptr && !issueHasOwner ? -2 : owner);
        else if (!Main::bOnlineMode)
            selection = static_cast<short>(project->GetAuthorIndex());
        else if (mandatory)
            selection = -1;
        else if (project->HasResponsibleUser() && project->GetResponsibleUser()->CanBecomeOwner())
            selection = static_cast<short>(project->GetResponsibleUserIndex());
        else
            selection = static_cast<short>(project->GetAuthorIndex());
    }

    SortedPopup sorted(dialog, item, fixed);
    for (std::size_t i = 0; i < users.size(); ++i)
    {
        const bool isOwner = static_cast<std::int32_t>(i) == owner;
        // Users who may not own issues are skipped. The exception is the current owner while
        // editing, so an existing assignment stays listed.
        if (!users[i].CanBecomeOwner() && !((mode == EditIssue || mode == EditComment) && isOwner))
            continue;
        GS::UniString name;
        // A failing name lookup is logged and leaves an empty name, which is then skipped, so one
        // bad user does not stop the fill.
        try
        {
            name = Main::GetUserName(static_cast<short>(i));
        }
        catch (...)
        {
            LogDroppedException("DialogUtils::FillAssignedToPopUp");
            name = GS::UniString();
        }
        if (isOwner && ownerInError)
            continue;
        if (!name.IsEmpty())
            sorted.Add(TypeConv::DisplayText(name), static_cast<std::uint32_t>(i));
    }
    // The collected users go in sorted order after the fixed entries.
    sorted.Insert();
    if (!Main::bOnlineMode)
        Main::AddTransparantIconsToPullDown(dialog, item);
    Main::SelectPulldownItem(dialog, item, selection);
}

void DialogUtils::CameraPressed(short dialog, const GS::UniString& path, TopicData& data)
{
    GS::UniString message;
    bool is2D = false;
    // When the front window gives no proper view, the user may still go on; any answer other than
    // the first button cancels the capture.
    if (!View::OkToSetView(message, is2D, true))
    {
        if (Main::ShowMessage(GS::UniString(), message, GS::UniString(), Main::TEXT_OK, Main::TEXT_CANCEL,
                              GS::UniString(), -3)
            != 1)
            return;
    }
    // Only a 3D capture takes clipping planes from a marquee; a window the user chose to go on
    // with although it gives no viewpoint is no 3D window for that.
    API_WindowInfo window;
    const bool is3D =
        ACAPI_Database(APIDb_GetCurrentWindowID, &window) == NoError && window.typeID == APIWind_3DModelID;
    if (is3D && Clippingplanes::PolygonMarqueeExists())
        Alert("TEXT_POLYGON_MARQUEE_NOT_SUPPORTED");
    // A failed save shows an alert and leaves data as it was.
    if (!View::SaveViewAsPNG(path))
    {
        Alert("TEXT_ERROR_CREATING_SNAPSHOT1");
        return;
    }
    SetPicture(path, dialog);
    // A new capture marks viewpoint and snapshot as present and changed, and clears the link to an
    // older comment's viewpoint.
    data.SetViewpointPresent(true);
    data.SetViewpointChanged(true);
    data.SetSnapshotPresent(true);
    data.SetSnapshotChanged(true);
    data.SetSnapshotReplaced(false);
    data.SetViewpointGuidOfOlderComment(std::wstring());
}

void DialogUtils::SetPicture(const GS::UniString& path, short dialog)
{
    if (!VarzoLib::ACUI::ImageControls::AddPictureToListView(dialog, DlgTopicItems::SnapshotView, path))
        Alert("TEXT_ERROR_READING_SNAPSHOT");
    // The time is noted even when the picture could not be shown.
    Main::tPngFileTime = FileTime(path);
}

std::int32_t DialogUtils::FileTime(const GS::UniString& path)
{
    struct stat status;
    if (stat(path.ToUtf8().c_str(), &status) != 0)
        return 0;
    // st_mtime is narrowed to 32 bits.
    return static_cast<std::int32_t>(status.st_mtime);
}

void DialogUtils::Alert(const GS::UniString& key) { AlertText(Main::GetText(key)); }

void DialogUtils::AlertText(const GS::UniString& text)
{
    Main::ShowMessage(GS::UniString(), text, GS::UniString(), Main::TEXT_OK, GS::UniString(), GS::UniString(), -3);
}

GS::UniString DialogUtils::CutText(const GS::UniString& text, std::size_t limit)
{
    if (text.GetLength() <= limit)
        return text;
    // If the cut would end right after a high surrogate (0xD800 to 0xDBFF), one unit less is kept.
    // For example, limit 5 with a pair at units 5 and 6 (counting from 1) keeps 4.
    std::size_t length = limit;
    if (length > 0)
    {
        const char16_t last = text[length - 1];
        if (last >= 0xD800 && last <= 0xDBFF)
            --length;
    }
    return text.GetPrefix(length);
}
