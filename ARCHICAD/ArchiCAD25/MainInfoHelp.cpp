#include "Main.h"

// The information dialog comes later; until then the information command
// only loads the texts, as the dialog would.
void Main::ShowInfo()
{
    LoadTexts();
}
