#include "DlgMain.h"

#include "KV_Field.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "Main.h"
#include "TypeConv.h"

#include <algorithm>

// Operations of the palette's later features that the frame already calls.
// They do nothing yet; each body moves to its feature's source when it arrives.

using Korvalith_internal::KV_Comment;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_ViewPoint;
