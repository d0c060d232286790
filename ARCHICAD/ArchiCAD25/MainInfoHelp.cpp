#include "Main.h"

// The information dialog and the help page come later; until then the
// information command only loads the texts, as the dialog would.
void Main::ShowInfo()
{
    LoadTexts();
}

void Main::ShowHelp() {}
