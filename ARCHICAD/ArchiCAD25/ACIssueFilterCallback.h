#pragma once

#include "Core/IssueFilter/IssueFilterCallback.h"

#include <functional>

// The filter dialog's side of the filter core's redraw requests: every Run
// goes to the one function the dialog gives it; analytics stay dropped.
class ACIssueFilterCallback : public Korvalith::IssueFilter::IssueFilterCallback
{
public:
    using Handler = std::function<void(Korvalith::IssueFilter::RefreshIssueFilterPanelEventArgs)>;

    explicit ACIssueFilterCallback(Handler handler);
    ~ACIssueFilterCallback() override;

    // Calls the handler; std::bad_function_call without one.
    void Run(Korvalith::IssueFilter::RefreshIssueFilterPanelEventArgs flags) override;

private:
    Handler m_handler;
};
