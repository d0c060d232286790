/*
 * Parses the header and row steps of a script and hands them to the host driver. Each step prints
 * whether the driver did the action or refused it. ListStep returns false with an error only when
 * the words do not fit the step; a refused action still returns true.
 */
#include "ListSteps.h"

#include "HostDriver.h"

#include <initializer_list>
#include <iostream>
#include <sstream>

namespace HostProgram {

namespace {

// Reads the numbers in order; false unless every one is there and nothing follows.
bool ReadNumbers(std::istringstream& in, std::initializer_list<short*> numbers)
{
    // Any missing word or word that is no number ends the read with false. An empty list reads
    // nothing and only checks what is left.
    for (short* number : numbers)
        if (!(in >> *number))
            return false;
    std::string extra;
    // A further word after the numbers makes the step wrong, so "click 2 9" fails.
    return !(in >> extra);
}

bool HeaderStep(std::istringstream& in, std::string& error)
{
    short dialId = 0;
    short item = 0;
    std::string action;
    // The dialog, the item and the action word are all required before the action decides how many
    // numbers follow.
    if (!(in >> dialId >> item >> action))
    {
        error = "header needs a dialog, an item and click, drag, resize or button";
        return false;
    }
    short header = 0;
    short second = 0;
    bool done = false;
    // "button" takes no number, "click" takes one, and "drag" and "resize" take two. A known
    // action with the wrong numbers falls through to the same error as an unknown action.
    if (action == "button" && ReadNumbers(in, {}))
        done = Host::Driver::ClickHeaderButton(dialId, item);
    else if (action == "click" && ReadNumbers(in, {&header}))
        done = Host::Driver::ClickHeader(dialId, item, header);
    else if (action == "drag" && ReadNumbers(in, {&header, &second}))
        done = Host::Driver::DragHeader(dialId, item, header, second);
    else if (action == "resize" && ReadNumbers(in, {&header, &second}))
        done = Host::Driver::ResizeHeader(dialId, item, header, second);
    else
    {
        error = "header steps: click HEADER, drag HEADER POSITION, resize HEADER END or button";
        return false;
    }
    // The driver's answer only changes the printed word; the step counts as run either way.
    std::cout << "header " << action << (done ? " done" : " refused") << "\n";
    return true;
}

} // namespace

bool ListStep(const std::string& op, const std::string& args, std::string& error)
{
    std::istringstream in(args);
    if (op == "header")
        return HeaderStep(in, error);
    short dialId = 0;
    short item = 0;
    short row = 0;
    short x = 0;
    // Any op that is not "row" gets the row error here, since "header" has already been handled.
    if (op != "row" || !ReadNumbers(in, {&dialId, &item, &row, &x}))
    {
        error = "row needs a dialog, an item, a row and an x";
        return false;
    }
    std::cout << "row " << row << (Host::Driver::ClickRow(dialId, item, row, x) ? " clicked" : " refused") << "\n";
    return true;
}

} // namespace HostProgram
