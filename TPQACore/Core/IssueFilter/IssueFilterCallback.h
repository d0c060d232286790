#pragma once

#include <cstdint>

namespace Korvalith::IssueFilter {

// Controls of the filter dialog to redraw, one bit each.
using RefreshIssueFilterPanelEventArgs = std::uint32_t;

namespace RefreshFlag {
constexpr RefreshIssueFilterPanelEventArgs SavedFilterList = 0x1;
// Dropdown n is bit n (1..12).
constexpr RefreshIssueFilterPanelEventArgs Dropdown(unsigned id)
{
    return 1u << id;
}
constexpr RefreshIssueFilterPanelEventArgs DeadlineValue = 0x2000;
// Checkbox n is bit 14 + n (0..4).
constexpr RefreshIssueFilterPanelEventArgs CheckBox(unsigned id)
{
    return 1u << (14 + id);
}
constexpr RefreshIssueFilterPanelEventArgs DeleteButton = 0x80000;
constexpr RefreshIssueFilterPanelEventArgs ResetButton = 0x100000;
constexpr RefreshIssueFilterPanelEventArgs SaveButton = 0x200000;
constexpr RefreshIssueFilterPanelEventArgs SavedFilterSelection = 0x800000;
// Every control but the saved-filter list's entries.
constexpr RefreshIssueFilterPanelEventArgs AllControls = 0xFFFFFFFE;
} // namespace RefreshFlag

enum IssueFilterAnalyticsEvent : std::uint32_t
{
    FilterSaved = 0,
    FilterSelected = 1,
};

struct TrackIssueFilterAnalyticsEventArgs
{
    IssueFilterAnalyticsEvent event;
};

// Implemented by the filter dialog: redraws what the presenter names.
class IssueFilterCallback
{
public:
    virtual ~IssueFilterCallback() = default;
    virtual void Run(RefreshIssueFilterPanelEventArgs flags) = 0;
    // Analytics are dropped unless a dialog wants them.
    virtual void TrackAnalyticsEvent(TrackIssueFilterAnalyticsEventArgs /*args*/) {}
};

} // namespace Korvalith::IssueFilter
