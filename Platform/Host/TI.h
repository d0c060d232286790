#pragma once

// The host's time calls.

#include <cstdint>

using GSTime = std::int64_t;

struct GSTimeRecord
{
    unsigned short year = 0;
    unsigned short month = 0;
    unsigned short dayOfWeek = 0;
    unsigned short day = 0;
    unsigned short hour = 0;
    unsigned short minute = 0;
    unsigned short second = 0;
    unsigned short milliSecond = 0;
};

const int TI_CURRENT_TIME = 0;
const int TI_UTC_TIME = 1;

// Seconds since 1970-01-01 UTC.
GSTime TIGetTime();
// The time as a calendar record, local or (TI_UTC_TIME) universal.
void TIGetTimeRecord(GSTime time, GSTimeRecord* record, int kind);
