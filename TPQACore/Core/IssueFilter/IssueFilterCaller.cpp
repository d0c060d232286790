/*
 * Stores the dialog's callback pointer, which the presenter reads before every notification.
 */
#include "IssueFilterCaller.h"

namespace Korvalith::IssueFilter {

IssueFilterCallback* IssueFilterCaller::GetCallback() const
{
    return callback;
}

void IssueFilterCaller::SetCallback(IssueFilterCallback* newCallback)
{
    callback = newCallback;
}

} // namespace Korvalith::IssueFilter
