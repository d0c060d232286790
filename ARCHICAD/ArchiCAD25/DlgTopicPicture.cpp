#include "DlgTopic.h"

#include "ACUIImageControls.h"
#include "DialogUtils.h"
#include "KV_File.h"
#include "KV_SnapShot.h"
#include "Location.h"
#include "Main.h"
#include "View.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Qualified names: other dialogs name their items alike (a unity build sees them together).
namespace TopicItem = DlgTopicItems;
using namespace Korvalith_internal;

void DlgTopic::SetPicture(const GS::UniString& path) { DialogUtils::SetPicture(path, m_dialogId); }

bool DlgTopic::WriteSnapshotToFile(KV_SnapShot* snapshot)
{
    if (!snapshot->HasImage())
        return true;
    std::vector<unsigned char> bytes(snapshot->GetImageSize());
    snapshot->GetImage(reinterpret_cast<char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
    std::ofstream out(m_snapshotPath.ToUtf8(), std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    Main::tPngFileTime = DialogUtils::FileTime(m_snapshotPath);
    return false;
}

void DlgTopic::SetViewpointButtons()
{
    const bool editing = m_viewpointButtonsAllowed;
    for (short item : {TopicItem::CameraButton, TopicItem::ImageFileButton, TopicItem::ScreenGrabButton})
        DGSetItemEnable(m_dialogId, item, editing);
    DGSetItemEnable(m_dialogId, TopicItem::EditSnapshotButton, editing && m_topicData.GetSnapshotPresent());
    DGSetItemEnable(m_dialogId, TopicItem::RemoveViewpointButton, editing && m_topicData.GetViewpointPresent());
    const bool components = m_viewIsNot2D && m_topicData.GetViewpointPresent() && editing
                            && m_topicData.GetViewpointGuidOfOlderComment().empty();
    DGSetItemEnable(m_dialogId, TopicItem::ComponentList, components);
    DGSetItemEnable(m_dialogId, TopicItem::SaveSelectedCheck, components);
}

bool DlgTopic::ChangeSnapshot()
{
    IO::Location chosen;
    if (!View::GetPngFilename(chosen))
        return false;
    // The chosen image goes to a file beside the work file first and is shown from there: a
    // failed copy or a file that is no picture leaves the work file and the picture shown as
    // they were, so the issue keeps the snapshot it had.
    const std::string work = m_snapshotPath.ToUtf8();
    const std::string partial = work + ".new";
    // Opened without blocking (the user may choose a FIFO or device), a regular file only.
    const KV_File::ReadableFile in = KV_File::OpenForReading(AT_FDCWD, chosen.ToUtf8Path(), KV_File::Links::Follow);
    std::string bytes;
    bool copied = false;
    if (in && KV_File::ReadToEnd(in.Descriptor(), bytes))
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        copied = out.good();
    }
    const bool shown = copied
                       && VarzoLib::ACUI::ImageControls::AddPictureToListView(m_dialogId, TopicItem::SnapshotView,
                                                                              GS::UniString(partial));
    if (!shown || std::rename(partial.c_str(), work.c_str()) != 0)
    {
        std::remove(partial.c_str());
        if (shown) // the work file kept its picture: it is shown again
            VarzoLib::ACUI::ImageControls::AddPictureToListView(m_dialogId, TopicItem::SnapshotView, m_snapshotPath);
        DialogUtils::Alert("TEXT_ERROR_READING_SNAPSHOT");
        return false;
    }
    Main::tPngFileTime = DialogUtils::FileTime(m_snapshotPath);
    return true;
}

void DlgTopic::EditSnapshot()
{
    m_externalEditPending = true;
    Main::ShellOpen(m_snapshotPath, std::wstring());
}

void DlgTopic::OnIdle()
{
    if (m_externalEditPending && DialogUtils::FileTime(m_snapshotPath) > Main::tPngFileTime)
    {
        SetPicture(m_snapshotPath);
        m_topicData.SetSnapshotReplaced(true);
        m_topicData.SetViewpointPresent(true);
        m_topicData.SetSnapshotPresent(true);
        m_topicData.SetSnapshotChanged(true);
        SetViewpointButtons();
        m_externalEditPending = false;
        CheckOkButton();
    }
    short focusDialog = 0;
    short focusItem = 0;
    const bool dateFocused = DGGetKeyboardFocus(&focusDialog, &focusItem) && focusDialog == m_dialogId
                             && focusItem == TopicItem::DeadlineDate;
    if (!DGIsItemVisible(m_dialogId, TopicItem::MilestoneDeadlineText)
        && Main::EpochRoundToDays(DGGetItemValLong(m_dialogId, TopicItem::DeadlineDate)) == 0 && !dateFocused)
    {
        DGHideItem(m_dialogId, TopicItem::DeadlineDate);
        DGShowItem(m_dialogId, TopicItem::MilestoneDeadlineText);
    }
}
