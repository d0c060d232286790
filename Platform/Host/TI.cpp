/*
 * Supplies the host's clock and its calendar breakdown. The time comes from the host state's set
 * clock when one is set, otherwise from the system clock. The record splits a time with gmtime_r
 * or localtime_r.
 */
#include "TI.h"

#include "HostState.h"

#include <ctime>

GSTime TIGetTime()
{
    const Host::State& state = Host::Get();
    return state.clockSet ? state.clockSeconds : static_cast<GSTime>(std::time(nullptr));
}

void TIGetTimeRecord(GSTime time, GSTimeRecord* record, int kind)
{
    if (record == nullptr)
        return;
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm parts{};
    // Any kind other than TI_UTC_TIME is read as local time. A failed conversion leaves the record
    // all zeros.
    if ((kind == TI_UTC_TIME ? gmtime_r(&seconds, &parts) : localtime_r(&seconds, &parts)) == nullptr) {
        *record = GSTimeRecord();
        return;
    }
    // The tm fields are shifted: year counts from 1900, a month of 0–11 becomes 1–12, and a
    // weekday of Sunday = 0 becomes 1.
    record->year = static_cast<unsigned short>(parts.tm_year + 1900);
    record->month = static_cast<unsigned short>(parts.tm_mon + 1);
    record->dayOfWeek = static_cast<unsigned short>(parts.tm_wday + 1);
    record->day = static_cast<unsigned short>(parts.tm_mday);
    record->hour = static_cast<unsigned short>(parts.tm_hour);
    record->minute = static_cast<unsigned short>(parts.tm_min);
    record->second = static_cast<unsigned short>(parts.tm_sec);
    // Seconds carry no milliseconds; only the set clock knows those of its own second.
    const Host::State& state = Host::Get();
    record->milliSecond = state.clockSet && time == state.clockSeconds ? state.clockMilliseconds : 0;
}
