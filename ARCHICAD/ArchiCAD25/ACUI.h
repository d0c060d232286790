#pragma once

// The maker's kit over the host's dialog manager.
#include "ACUIControls.h"
#include "ACUIDialog.h"
#include "ACUIImageControls.h"
#include "ACUIPalette.h"
