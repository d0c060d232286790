/*
 * Opens the info or settings dialog after reloading texts; settings also reloads stored settings
 * first.
 */
#include "Main.h"

#include "CData.h"
#include "DlgInfo.h"
#include "DlgSettings.h"

void Main::ShowInfo()
{
    LoadTexts();
    DlgInfo dialog;
    dialog.Show();
}

void Main::ShowSettings()
{
    LoadTexts();
    CData::GetSettings();
    DlgSettings dialog;
    dialog.Show();
}
