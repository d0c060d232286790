/*
 * Checks one expect step against the host's dialogs, list items and alerts. Expect reads the
 * step's kind first; for text, rows and header it takes the dialog from the modal id or from the
 * words, then the item. It then requires that dialog to be open before comparing the item's text,
 * a list's row count or its header text. An alert check looks at the last alert only. ReadId and
 * RestOf take the words apart, and every failure fills error with what was expected and what was
 * found.
 */
#include "HostExpect.h"

#include "DG.h"
#include "HostDriver.h"
#include "ScriptRunner.h"

#include <sstream>
#include <string>
#include <vector>

namespace HostProgram {

namespace {

// Reads a dialog or item number; false when the word is missing or is no number in range.
bool ReadId(std::istringstream& in, short& id)
{
    std::string word;
    if (!(in >> word))
        return false;
    std::istringstream number(word);
    // Both conditions must hold: a word such as "3x" reads 3 but leaves 'x' behind, so it fails,
    // and "70000" does not fit a short, so the extraction itself fails.
    return number >> id && number.peek() == std::char_traits<char>::eof();
}

// What follows on the line, without the blanks around it (a modal step ends where its ';' begins).
std::string RestOf(std::istringstream& in)
{
    std::string rest;
    std::getline(in >> std::ws, rest);
    // Trailing blanks and tabs are cut. With "abc  " the last non-blank is at 2, so the string is
    // erased from 3. An empty or all-blank rest gives npos + 1, which is 0, so the string is
    // cleared.
    rest.erase(rest.find_last_not_of(" \t") + 1);
    return rest;
}

std::string OpenDialogsText()
{
    std::string text;
    for (const short id : Host::Driver::OpenDialogs())
        text += (text.empty() ? "" : " ") + std::to_string(id);
    // Used in the "open" error, so it reads "found open: none" when no dialog is open.
    return text.empty() ? "none" : text;
}

std::string Place(short dialId, short item)
{
    return "dialog " + std::to_string(dialId) + " item " + std::to_string(item);
}

} // namespace

bool Expect(const std::string& args, short modalDialId, std::string& error)
{
    std::istringstream in(args);
    std::string kind;
    in >> kind;
    short dialId = modalDialId;
    short item = 0;
    const bool onItem = kind == "text" || kind == "rows" || kind == "header";
    // In a modal step the dialog is never read: short-circuiting skips ReadId, and dialId keeps
    // the modal id, so only the item is taken from the words.
    if (onItem && ((modalDialId == 0 && !ReadId(in, dialId)) || !ReadId(in, item)))
    {
        error = std::string("expect ") + kind + " needs " + (modalDialId == 0 ? "a dialog and " : "") + "an item";
        return false;
    }
    if (kind == "shown")
    {
        short resId = 0;
        if (!ReadId(in, resId))
        {
            error = "expect shown needs a dialog";
            return false;
        }
        if (!NothingMore("expect shown", RestOf(in), error))
            return false;
        // Zero waiting means every modal script queued for this resource has already run.
        const std::size_t waiting = Host::Driver::WaitingModalScripts(resId);
        if (waiting == 0)
            return true;
        error = "expected dialog " + std::to_string(resId) + " shown, " + std::to_string(waiting)
                + " of its modal scripts still wait";
        return false;
    }
    if (kind == "open" && !ReadId(in, dialId))
    {
        error = "expect open needs a dialog";
        return false;
    }
    if (kind == "open" && !NothingMore("expect open", RestOf(in), error))
        return false;
    // For text, rows and header on a closed dialog, the inner test fails and the step reports the
    // dialog as not open instead of comparing against a missing item; "open" succeeds exactly when
    // the dialog is open.
    if (kind == "open" || (onItem && !DGIsDialogOpen(dialId)))
    {
        if (DGIsDialogOpen(dialId))
            return true;
        error = "expected dialog " + std::to_string(dialId) + " open, found open: " + OpenDialogsText();
        return false;
    }
    // The wanted text is the rest of the line trimmed at both ends, so blanks at its edges never
    // take part in the comparison.
    const std::string wanted = RestOf(in);
    if (kind == "text")
    {
        const std::string found = DGGetItemText(dialId, item).ToUtf8();
        if (found == wanted)
            return true;
        error = "expected \"" + wanted + "\" in " + Place(dialId, item) + ", found \"" + found + "\"";
        return false;
    }
    if (kind == "rows")
    {
        // The count is read like an id, so "3" passes, while "3 more" fails in NothingMore and
        // "three" fails in ReadId.
        std::istringstream countText(wanted);
        short count = 0;
        if (!ReadId(countText, count))
        {
            error = "expect rows needs a row count";
            return false;
        }
        if (!NothingMore("expect rows", RestOf(countText), error))
            return false;
        const short found = DGListGetItemCount(dialId, item);
        if (found == count)
            return true;
        error = "expected " + std::to_string(count) + " rows in " + Place(dialId, item) + ", found "
                + std::to_string(found);
        return false;
    }
    if (kind == "header")
    {
        const std::string found = Host::Driver::HeaderText(dialId, item);
        if (found == wanted)
            return true;
        error = "expected header \"" + wanted + "\" in " + Place(dialId, item) + ", found \"" + found + "\"";
        return false;
    }
    if (kind == "alert")
    {
        if (wanted.empty())
        {
            error = "expect alert needs a text";
            return false;
        }
        // Only the newest alert counts, and it matches when either of its texts merely contains
        // the wanted words.
        const std::vector<Host::AlertRecord>& alerts = Host::Driver::Alerts();
        if (alerts.empty())
        {
            error = "expected an alert holding \"" + wanted + "\", found no alert";
            return false;
        }
        const std::string large = alerts.back().largeText.ToUtf8();
        const std::string small = alerts.back().smallText.ToUtf8();
        if (large.find(wanted) != std::string::npos || small.find(wanted) != std::string::npos)
            return true;
        error = "expected an alert holding \"" + wanted + "\", found \"" + large + "\" \"" + small + "\"";
        return false;
    }
    // Reached for any other kind, an empty one included.
    error = "expect needs text, rows, header, open, shown or alert";
    return false;
}

} // namespace HostProgram
