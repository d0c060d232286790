/*
 * Forwards each redraw request from the filter core, unchanged, to the handler that was moved in
 * at construction.
 */
#include "ACIssueFilterCallback.h"

#include <utility>

ACIssueFilterCallback::ACIssueFilterCallback(Handler handler) : m_handler(std::move(handler)) {}

ACIssueFilterCallback::~ACIssueFilterCallback() = default;

void ACIssueFilterCallback::Run(Korvalith::IssueFilter::RefreshIssueFilterPanelEventArgs flags) { m_handler(flags); }
