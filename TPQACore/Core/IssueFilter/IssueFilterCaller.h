#pragma once

#include "IssueFilterCallback.h"

namespace Korvalith::IssueFilter {

// Holds the dialog's callback (not owned; the dialog keeps it alive).
class IssueFilterCaller
{
public:
    IssueFilterCallback* GetCallback() const;
    void SetCallback(IssueFilterCallback* callback);

private:
    IssueFilterCallback* callback = nullptr;
};

} // namespace Korvalith::IssueFilter
