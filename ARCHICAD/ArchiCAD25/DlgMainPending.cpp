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

void DlgMain::Do_AddIssue() {}
void DlgMain::ChangeIssue() {}
void DlgMain::DeleteCurrentIssue() {}
void DlgMain::Do_AddComment() {}
void DlgMain::ChangeComment() {}
void DlgMain::DeleteCurrentComment() {}
void DlgMain::SetIssueStatus(unsigned) {}
void DlgMain::SendQuickCommendText() {}
void DlgMain::SetQuickCommentViewpoint(bool) {}
void DlgMain::ChangeQuickAssignee() {}
