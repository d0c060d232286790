#pragma once

#include "Location.h"

namespace IO {

// An existing folder; GetStatus is an error when the location is no folder.
class Folder
{
public:
    explicit Folder(const Location& location);
    GSErrCode GetStatus() const { return status; }
    const Location& GetLocation() const { return location_; }

private:
    Location location_;
    GSErrCode status = Error;
};

} // namespace IO
