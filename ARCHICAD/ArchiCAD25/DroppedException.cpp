#include "DroppedException.h"

#include "KV_Log.h"

#include <exception>
#include <string>

void LogDroppedException(const char* where) noexcept
{
    try
    {
        std::string what = "unknown exception";
        if (!std::current_exception())
            what = "none (called outside a catch block)";
        else
            try
            {
                throw;
            }
            catch (const std::exception& error)
            {
                what = error.what();
            }
            catch (...)
            {
                // Not a standard exception: nothing more to say than that.
            }
        KV_Log::Write("dropped exception in " + std::string(where ? where : "?") + ": " + what);
    }
    catch (...)
    {
        // Out of memory while logging: the log is the last resort.
    }
}
