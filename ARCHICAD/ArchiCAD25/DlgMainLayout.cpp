#include "DlgMain.h"

using namespace DlgMainItems;

namespace {

// What one item does when the palette grows by (dh, dv).
enum LayoutChange
{
    MoveRight,
    GrowWider,
    MoveRightDown,
    MoveDown,
    MoveDownGrowWider,
    GrowBoth
};

const struct
{
    short item;
    LayoutChange change;
} layoutRules[] = {
    {NewVersionButton, MoveRight},
    {FilterDialogButton, MoveRight},
    {FavoritesFilterPopup, MoveRight},
    {FavoritesRedButton, MoveRight},
    {FavoritesYellowButton, MoveRight},
    {FavoritesGreenButton, MoveRight},
    {SettingsButton, MoveRight},
    {TextFilterEdit, MoveRight},
    {ToolbarMover, MoveRight},
    {EditIssueButton, MoveRight},
    {AddIssueButton, MoveRight},
    {DeleteIssueButton, MoveRight},
    {MinimizeButton, MoveRight},
    {RestoreButton, MoveRight},
    {ToolbarGrower, GrowWider},
    {AssigneeLabel, MoveRightDown},
    {QuickAssigneePopup, MoveRightDown},
    {EditCommentButton, MoveRightDown},
    {AddCommentButton, MoveRightDown},
    {DeleteCommentButton, MoveRightDown},
    {SnapshotView, MoveRightDown},
    {ZoomMessagesButton, MoveRightDown},
    {ZoomToButton, MoveRightDown},
    {ViewpointInfoButton, MoveRightDown},
    {QuickZoomOnButton, MoveRightDown},
    {QuickZoomOffButton, MoveRightDown},
    {BoundingBoxButton, MoveRightDown},
    {SendWithViewpointButton, MoveRightDown},
    {SendWithoutViewpointButton, MoveRightDown},
    {IssueTitleText, MoveDown},
    {DescriptionLabel, MoveDown},
    {StatusText, MoveDown},
    {CloseIssueButton, MoveDown},
    {ReactivateButton, MoveDown},
    {ResolveButton, MoveDown},
    {ResolveCloseButton, MoveDown},
    {ReopenButton, MoveDown},
    {QuickCommentLabel, MoveDown},
    {CommentsTab, MoveDown},
    {SummaryTab, MoveDown},
    {WebSiteButton, MoveDown},
    {MiddleSeparator, MoveDownGrowWider},
    {DescriptionText, MoveDownGrowWider},
    {QuickCommentEdit, MoveDownGrowWider},
    {CommentList, MoveDownGrowWider},
    {SummaryList, MoveDownGrowWider},
    {IssueList, GrowBoth},
};

// The toolbar's fixed parts beside the project and filter texts, and the gap between the two.
const short layoutToolbarReserve = 45;
const short layoutToolbarSpacing = 8;
const short layoutFilterGap = 20;
const short layoutTabStep = 3;

// The 16-bit signed value at the bit offset of the grow message's data.
short LayoutGrowPart(DGMessageData msgData, int shift)
{
    return static_cast<short>(static_cast<std::uint16_t>((static_cast<std::uint64_t>(msgData) >> shift) & 0xFFFF));
}

} // namespace

void DlgMain::OnGrow(DGMessageData msgData)
{
    const short dh = LayoutGrowPart(msgData, 0);
    const short dv = LayoutGrowPart(msgData, 16);
    short width = 0;
    short height = 0;
    DGGetDialogClientSize(m_shDlgId, 2, &width, &height);
    if (height < shInitialDialogHeight)
    {
        // Below the initial height the items keep their places; the growth is held back.
        Grow(dh, static_cast<short>(-shVerticalGrowOutside));
        shVerticalGrowInside = static_cast<short>(shVerticalGrowInside + dv + shVerticalGrowOutside);
        shVerticalGrowOutside = 0;
    }
    else
    {
        const short f = static_cast<short>(dv + shVerticalGrowInside);
        shVerticalGrowInside = 0;
        Grow(dh, f);
        shVerticalGrowOutside = static_cast<short>(shVerticalGrowOutside + f);
    }
}

void DlgMain::Grow(short dh, short dv)
{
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
    const DG_Rect filterButton = DGGetItemRect(m_shDlgId, FilterDialogButton);
    const DG_Rect minimize = DGGetItemRect(m_shDlgId, MinimizeButton);
    const DG_Rect icon = DGGetItemRect(m_shDlgId, OnlineIcon);
    const short shared = static_cast<short>((width - layoutToolbarReserve + (filterButton.left - minimize.right)
                                             - (icon.right - icon.left) - layoutToolbarSpacing)
                                            / 2);
    const DG_Rect project = DGGetItemRect(m_shDlgId, ProjectNameText);
    DGMoveGrowItem(m_shDlgId, ProjectNameText, 0, 0, static_cast<short>(shared - (project.right - project.left)), 0);
    const DG_Rect filter = DGGetItemRect(m_shDlgId, FilterInfoText);
    const short filterLeft = static_cast<short>(project.left + shared + layoutFilterGap);
    DGMoveGrowItem(m_shDlgId, FilterInfoText, static_cast<short>(filterLeft - filter.left), 0,
                   static_cast<short>(shared - (filter.right - filter.left)), 0);
    DGEndMoveGrowItems(m_shDlgId);

    SetProjectInfo();
    SetFilterInfo();
}

void DlgMain::Do_MinMaxDialog()
{
    short width = 0;
    short height = 0;
    DGGetDialogClientSize(m_shDlgId, 2, &width, &height);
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
    DGSetItemVisible(m_shDlgId, RestoreButton, bDialogMinimumState);
    DGSetItemVisible(m_shDlgId, MinimizeButton, !bDialogMinimumState);
}

void DlgMain::CheckPaletteDockedState()
{
    const bool undocked = !IsDocked();
    DGSetItemEnable(m_shDlgId, MinimizeButton, undocked);
    DGSetItemEnable(m_shDlgId, RestoreButton, undocked);
}

void DlgMain::SelectTab(short tab)
{
    static short actTab = 0;
    if (tab == 0)
    {
        DGMoveGrowItem(m_shDlgId, SummaryTab, 0, 0, 0, static_cast<short>(-layoutTabStep));
        actTab = CommentsTab;
    }
    else if (tab == CommentsTab)
    {
        if (actTab == SummaryTab)
        {
            DGMoveGrowItem(m_shDlgId, CommentsTab, 0, 0, 0, layoutTabStep);
            DGMoveGrowItem(m_shDlgId, SummaryTab, 0, 0, 0, static_cast<short>(-layoutTabStep));
        }
        actTab = CommentsTab;
    }
    else if (tab == SummaryTab)
    {
        if (actTab == CommentsTab)
        {
            DGMoveGrowItem(m_shDlgId, CommentsTab, 0, 0, 0, static_cast<short>(-layoutTabStep));
            DGMoveGrowItem(m_shDlgId, SummaryTab, 0, 0, 0, layoutTabStep);
        }
        actTab = SummaryTab;
    }
    DGSetItemVisible(m_shDlgId, CommentList, actTab == CommentsTab);
    DGSetItemVisible(m_shDlgId, SummaryList, actTab == SummaryTab);
}
