/*
 * Rearranges the main palette's items when the palette is resized, and handles its
 * minimize/restore toggle and its two tabs. OnGrow splits the host's grow message into horizontal
 * and vertical deltas. It uses shVerticalGrowInside and shVerticalGrowOutside to hold back
 * vertical movement while the client height is under shInitialDialogHeight. Grow applies each
 * item's rule from layoutRules inside one begin/end batch, then shares the toolbar's leftover
 * width between the project and filter texts. Do_MinMaxDialog swaps between shMinHeight and a
 * remembered height, and SelectTab raises or lowers the two tabs by a fixed step and shows the
 * matching list.
 */
#include "DlgMain.h"

#include "AddOnState.h"

namespace {

// What one item does when the palette grows by (dh, dv).
enum LayoutChange
{
    // Each value is one case in Grow: MoveRight shifts by dh, GrowWider widens by dh,
    // MoveRightDown shifts by (dh, dv), MoveDown shifts by dv, MoveDownGrowWider shifts by dv and
    // widens by dh, GrowBoth widens by dh and heightens by dv.
    MoveRight,
    GrowWider,
    MoveRightDown,
    MoveDown,
    MoveDownGrowWider,
    GrowBoth
};

// Grow walks this table in order, one entry per item; items not listed here (project text, filter
// text, online icon) are handled after the loop or not moved at all.
const struct
{
    short item;
    LayoutChange change;
} layoutRules[] = {
    {DlgMainItems::NewVersionButton, MoveRight},
    {DlgMainItems::FilterDialogButton, MoveRight},
    {DlgMainItems::FavoritesFilterPopup, MoveRight},
    {DlgMainItems::FavoritesRedButton, MoveRight},
    {DlgMainItems::FavoritesYellowButton, MoveRight},
    {DlgMainItems::FavoritesGreenButton, MoveRight},
    {DlgMainItems::SettingsButton, MoveRight},
    {DlgMainItems::TextFilterEdit, MoveRight},
    {DlgMainItems::ToolbarMover, MoveRight},
    {DlgMainItems::EditIssueButton, MoveRight},
    {DlgMainItems::AddIssueButton, MoveRight},
    {DlgMainItems::DeleteIssueButton, MoveRight},
    {DlgMainItems::MinimizeButton, MoveRight},
    {DlgMainItems::RestoreButton, MoveRight},
    {DlgMainItems::ToolbarGrower, GrowWider},
    {DlgMainItems::AssigneeLabel, MoveRightDown},
    {DlgMainItems::QuickAssigneePopup, MoveRightDown},
    {DlgMainItems::EditCommentButton, MoveRightDown},
    {DlgMainItems::AddCommentButton, MoveRightDown},
    {DlgMainItems::DeleteCommentButton, MoveRightDown},
    {DlgMainItems::SnapshotView, MoveRightDown},
    {DlgMainItems::ZoomMessagesButton, MoveRightDown},
    {DlgMainItems::ZoomToButton, MoveRightDown},
    {DlgMainItems::ViewpointInfoButton, MoveRightDown},
    {DlgMainItems::QuickZoomOnButton, MoveRightDown},
    {DlgMainItems::QuickZoomOffButton, MoveRightDown},
    {DlgMainItems::BoundingBoxButton, MoveRightDown},
    {DlgMainItems::SendWithViewpointButton, MoveRightDown},
    {DlgMainItems::SendWithoutViewpointButton, MoveRightDown},
    {DlgMainItems::IssueTitleText, MoveDown},
    {DlgMainItems::DescriptionLabel, MoveDown},
    {DlgMainItems::StatusText, MoveDown},
    {DlgMainItems::CloseIssueButton, MoveDown},
    {DlgMainItems::ReactivateButton, MoveDown},
    {DlgMainItems::ResolveButton, MoveDown},
    {DlgMainItems::ResolveCloseButton, MoveDown},
    {DlgMainItems::ReopenButton, MoveDown},
    {DlgMainItems::QuickCommentLabel, MoveDown},
    {DlgMainItems::CommentsTab, MoveDown},
    {DlgMainItems::SummaryTab, MoveDown},
    {DlgMainItems::WebSiteButton, MoveDown},
    {DlgMainItems::MiddleSeparator, MoveDownGrowWider},
    {DlgMainItems::DescriptionText, MoveDownGrowWider},
    {DlgMainItems::QuickCommentEdit, MoveDownGrowWider},
    {DlgMainItems::CommentList, MoveDownGrowWider},
    {DlgMainItems::SummaryList, MoveDownGrowWider},
    {DlgMainItems::IssueList, GrowBoth},
};

// The toolbar's fixed parts beside the project and filter texts, and the gap between the two.
const short layoutToolbarReserve = 45;
// Subtracted once more from the width before halving it between the project and filter texts.
const short layoutToolbarSpacing = 8;
// Horizontal distance between the right edge of the project text's share and the left edge of the
// filter text.
const short layoutFilterGap = 20;
// Height in pixels by which the active tab is taller than the inactive one; SelectTab adds and
// removes it in pairs so the difference never accumulates.
const short layoutTabStep = 3;

// The 16-bit signed value at the bit offset of the grow message's data.
short LayoutGrowPart(DGMessageData msgData, int shift)
{
    // Reinterprets the 16 bits as signed, so shrinking gives a negative delta: for message data
    // 0x0010FFF6, shift 0 gives 0xFFF6 = -10 and shift 16 gives 16.
    return static_cast<short>(static_cast<std::uint16_t>((static_cast<std::uint64_t>(msgData) >> shift) & 0xFFFF));
}

} // namespace

void DlgMain::OnGrow(DGMessageData msgData)
{
    const short dh = LayoutGrowPart(msgData, 0);
    const short dv = LayoutGrowPart(msgData, 16);
    short width = 0;
    short height = 0;
    // Reads the client height after the resize, to compare it with the initial height.
    DGGetDialogClientSize(m_shDlgId, 2, &width, &height);
    // Example: items sit 20 below their start (outside 20) and the user shrinks by 30 to 290 with
    // an initial height of 300. Grow(dh, -20) puts the items back, inside becomes -10 and outside
    // 0. Growing by 25 to 315 then applies 25 - 10 = 15, matching 315 - 300.
    if (height < shInitialDialogHeight)
    {
        // Below the initial height the items keep their places; the growth is held back.
        Grow(dh, static_cast<short>(-shVerticalGrowOutside));
        shVerticalGrowInside = static_cast<short>(shVerticalGrowInside + dv + shVerticalGrowOutside);
        shVerticalGrowOutside = 0;
    }
    else
    {
        // Vertical growth held back earlier (possibly negative) is applied now together with this
        // step, and outside keeps the running total so it can be undone later.
        const short f = static_cast<short>(dv + shVerticalGrowInside);
        shVerticalGrowInside = 0;
        Grow(dh, f);
        shVerticalGrowOutside = static_cast<short>(shVerticalGrowOutside + f);
    }
}

void DlgMain::Grow(short dh, short dv)
{
    // All moves up to DGEndMoveGrowItems form one batch, so the table's moves and the text sizing
    // below are applied together.
    DGBeginMoveGrowItems(m_shDlgId);
    for (const auto& rule : layoutRules)
    {
        switch (rule.change)
        {
        case MoveRight:
            DGMoveItem(m_shDlgId, rule.item, dh, 0);
            break;
        case GrowWider:
            DGMoveGrowItem(m_shDlgId, rule.item, 0, 0, dh, 0);
            break;
        case MoveRightDown:
            DGMoveItem(m_shDlgId, rule.item, dh, dv);
            break;
        case MoveDown:
            DGMoveItem(m_shDlgId, rule.item, 0, dv);
            break;
        case MoveDownGrowWider:
            DGMoveGrowItem(m_shDlgId, rule.item, 0, dv, dh, 0);
            break;
        case GrowBoth:
            DGMoveGrowItem(m_shDlgId, rule.item, 0, 0, dh, dv);
            break;
        }
    }

    // The project and filter texts share what the toolbar leaves of the width.
    short width = 0;
    short height = 0;
    DGGetDialogClientSize(m_shDlgId, 2, &width, &height);
    const DG_Rect filterButton = DGGetItemRect(m_shDlgId, DlgMainItems::FilterDialogButton);
    const DG_Rect minimize = DGGetItemRect(m_shDlgId, DlgMainItems::MinimizeButton);
    const DG_Rect icon = DGGetItemRect(m_shDlgId, DlgMainItems::OnlineIcon);
    // Example: width 600, filter button left 400, minimize right 580, icon 16 wide, reserve 45 and
    // spacing 8 give (600 - 45 - 180 - 16 - 8) / 2 = 175 for each text.
    const short shared = static_cast<short>((width - layoutToolbarReserve + (filterButton.left - minimize.right)
                                             - (icon.right - icon.left) - layoutToolbarSpacing)
                                            / 2);
    const DG_Rect project = DGGetItemRect(m_shDlgId, DlgMainItems::ProjectNameText);
    // Grows by the difference between the share and the current width, so the project text ends up
    // exactly the share wide.
    DGMoveGrowItem(m_shDlgId, DlgMainItems::ProjectNameText, 0, 0,
                   static_cast<short>(shared - (project.right - project.left)), 0);
    const DG_Rect filter = DGGetItemRect(m_shDlgId, DlgMainItems::FilterInfoText);
    const short filterLeft = static_cast<short>(project.left + shared + layoutFilterGap);
    // Moves the filter text so it starts a gap past the project's share and resizes it to the same
    // share.
    DGMoveGrowItem(m_shDlgId, DlgMainItems::FilterInfoText, static_cast<short>(filterLeft - filter.left), 0,
                   static_cast<short>(shared - (filter.right - filter.left)), 0);
    DGEndMoveGrowItems(m_shDlgId);

    // The texts are set again after the resize is applied.
    SetProjectInfo();
    SetFilterInfo();
}

void DlgMain::Do_MinMaxDialog()
{
    short width = 0;
    short height = 0;
    DGGetDialogClientSize(m_shDlgId, 2, &width, &height);
    // Minimizing remembers the current height first; restoring returns to that height, so the flag
    // must be flipped only after the resize.
    if (!bDialogMinimumState)
    {
        shVerticalDialogSize = height;
        DGSetDialogClientSize(m_shDlgId, width, shMinHeight, 1, true);
    }
    else
    {
        DGSetDialogClientSize(m_shDlgId, width, shVerticalDialogSize, 1, true);
    }
    bDialogMinimumState = !bDialogMinimumState;
    SetDialogMinMaxButtons();
}

void DlgMain::SetDialogMinMaxButtons()
{
    // Exactly one of the two buttons is visible: Restore while minimized, Minimize otherwise.
    DGSetItemVisible(m_shDlgId, DlgMainItems::RestoreButton, bDialogMinimumState);
    DGSetItemVisible(m_shDlgId, DlgMainItems::MinimizeButton, !bDialogMinimumState);
}

void DlgMain::CheckPaletteDockedState()
{
    // Both buttons are disabled while the palette is docked.
    const bool undocked = !IsDocked();
    DGSetItemEnable(m_shDlgId, DlgMainItems::MinimizeButton, undocked);
    DGSetItemEnable(m_shDlgId, DlgMainItems::RestoreButton, undocked);
}

void DlgMain::SelectTab(short tab)
{
    // The active tab is kept in the add-on state, so it outlives this dialog's items.
    short& actTab = theAddOnState.palette.actTab;
    // Tab 0 is the initial set-up: only the summary tab is lowered and comments becomes active,
    // with the comments tab left at its resource height.
    if (tab == 0)
    {
        DGMoveGrowItem(m_shDlgId, DlgMainItems::SummaryTab, 0, 0, 0, static_cast<short>(-layoutTabStep));
        actTab = DlgMainItems::CommentsTab;
    }
    else if (tab == DlgMainItems::CommentsTab)
    {
        // Heights change only on a real switch; choosing the already active tab leaves both
        // heights as they are.
        if (actTab == DlgMainItems::SummaryTab)
        {
            DGMoveGrowItem(m_shDlgId, DlgMainItems::CommentsTab, 0, 0, 0, layoutTabStep);
            DGMoveGrowItem(m_shDlgId, DlgMainItems::SummaryTab, 0, 0, 0, static_cast<short>(-layoutTabStep));
        }
        actTab = DlgMainItems::CommentsTab;
    }
    else if (tab == DlgMainItems::SummaryTab)
    {
        if (actTab == DlgMainItems::CommentsTab)
        {
            DGMoveGrowItem(m_shDlgId, DlgMainItems::CommentsTab, 0, 0, 0, static_cast<short>(-layoutTabStep));
            DGMoveGrowItem(m_shDlgId, DlgMainItems::SummaryTab, 0, 0, 0, layoutTabStep);
        }
        actTab = DlgMainItems::SummaryTab;
    }
    // Any other tab value leaves the active tab unchanged and only reapplies which list is
    // visible.
    DGSetItemVisible(m_shDlgId, DlgMainItems::CommentList, actTab == DlgMainItems::CommentsTab);
    DGSetItemVisible(m_shDlgId, DlgMainItems::SummaryList, actTab == DlgMainItems::SummaryTab);
}
