#include "AddOnState.h"

#include "Clippingplanes.h"
#include "Localization.h"
#include "Main.h"
#include "Project.h"

AddOnState theAddOnState;

void AddOnState::Reset()
{
    theAddOnState = AddOnState();
    // State with a home of its own: each is put back there.
    VARZO::Localization::Reset();
    Main::ForgetCaches();
    Project::locCurrentFileName = IO::Location();
    Project::usProjectFile = GS::UniString();
    Clippingplanes::m_databasePrevious = API_WindowInfo();
}
