#include "DlgMain.h"

// Placeholder bodies: the issue list is filled in by its own change.

void DlgMain::LoadIssueList(bool) {}
bool DlgMain::AddItemToIssueList(Korvalith_internal::KV_Issue*, int, short, unsigned, unsigned, bool, bool)
{
    return false;
}
void DlgMain::GetIssueDisplayStrings(Korvalith_internal::KV_Issue*, GS::UniString&, GS::UniString&) {}
GS::UniString DlgMain::GetSortString(GS::UniString) { return GS::UniString(); }
void DlgMain::SetListItemText(short, short, GS::UniString) {}
void DlgMain::SetIssueIconAndColor(int, short) {}
void DlgMain::UpdateFavoritesIcon(Korvalith_internal::KV_Issue*, short) {}
void DlgMain::SetListBackgroundColors(short) {}
void DlgMain::InitializeIssueSummary(Korvalith_internal::KV_Project*) {}
