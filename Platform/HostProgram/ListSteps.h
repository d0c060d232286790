#pragma once

// The host program's steps on a list's header and rows.

#include <string>

namespace HostProgram {

// Runs one step and prints what came of it; false with a reason when the arguments do not fit:
//   header DIALOG ITEM click HEADER | drag HEADER POSITION | resize HEADER END | button
//   row DIALOG ITEM ROW X   (a click on the row at x within the list)
bool ListStep(const std::string& op, const std::string& args, std::string& error);

} // namespace HostProgram
