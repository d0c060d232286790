#pragma once

#include <ctime>
#include <string>

namespace test_support {

// The date of the time in the process's time zone, in strftime's format: what a date item shows there.
inline std::string LocalDate(std::time_t time, const char* format = "%d-%m-%Y")
{
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

} // namespace test_support
