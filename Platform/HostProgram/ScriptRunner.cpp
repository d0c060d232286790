/*
 * Runs a host program script one line at a time. Run records the line number and clears failure,
 * then Step splits off the first word and passes the arguments to a member. That member parses
 * them with Words, ReadShorts and ToShort, acts through Host::Driver and prints the outcome. Modal
 * lines do not act at once: they queue closures with the driver, which run when the dialog opens
 * and write any error into the shared failure string that Run checks after each line. modalLines
 * keeps those lines so Finish can name scripts whose dialog never opened, and Show and WritePage
 * print dumps or write them to numbered files once SetPagesFolder has set a folder.
 */
#include "ScriptRunner.h"

#include "DG.h"
#include "HostDriver.h"
#include "HostExpect.h"
#include "HostScriptHooks.h"
#include "ListSteps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace HostProgram {

// The usage text of every step, including the rules under which a mistake or a failed expect ends
// the program.
const char* const scriptSyntax =
    "script lines: menu ID [ITEM] | message DIALOG MESSAGE ITEM [DATA] | click DIALOG ITEM |\n"
    "  text DIALOG ITEM TEXT | value DIALOG ITEM NUMBER | pick DIALOG ITEM ROW | tooltip DIALOG ITEM [ROW] |\n"
    "  focus DIALOG [ITEM] (dialog 0: out of every dialog) | grow DIALOG WIDTH HEIGHT | dock DIALOG on|off |\n"
    "  answer alert N | answer file PATH [FILTER] | answer file cancel | answer grab take|cancel |\n"
    "  modal RESID OP ARGS [; OP ARGS]... | hotkey DIALOG KEY [MODIFIERS] | type DIALOG ITEM TEXT |\n"
    "  close DIALOG | palette ID MESSAGE | settings file |\n"
    "  header DIALOG ITEM click HEADER|drag HEADER POSITION|resize HEADER END|button | row DIALOG ITEM ROW X |\n"
    "  event new|open|close|quit|NUMBER | idle | dump [--html FILE] | dump model | unload |\n"
    "  select ELEMENT... | select none | window 3d | window plan STORY | window VIEW |\n"
    "  expect text DIALOG ITEM TEXT | expect rows DIALOG ITEM N | expect open DIALOG | expect alert TEXT |\n"
    "  expect shown DIALOG (the modal scripts of the dialog have all run) |\n"
    "  expect header DIALOG ITEM TEXTS (a list's header items joined by \" | \", ^ or v after the sorted one)\n"
    "  (the first expect that fails ends the program with an error; so does a mistake in a line: an unknown\n"
    "  step, words after those the step takes, a click, text, value or pick on an item an open dialog lacks,\n"
    "  a modal script whose dialog never opened by the end)\n"
    "modal operations, on the modal dialog without its id: click, text, type, value, pick, tooltip, focus,\n"
    "  grow, message, hotkey, idle, header, row, dump [--html FILE], expect (text, rows and header without the\n"
    "  dialog)\n";

// Base 0 lets "0x1F" read as 31 and "010" as 8. The whole text must be consumed, so "12 " and ""
// both fail.
bool ToNumber(const std::string& text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0';
}

namespace {

// Numbers outside the short range are refused rather than cut, so "40000" fails.
bool ToShort(const std::string& text, short& value)
{
    long number = 0;
    if (!ToNumber(text, number) || number < -32768 || number > 32767)
        return false;
    value = static_cast<short>(number);
    return true;
}

// Takes at most count words; the rest of the line, with its leading blanks skipped, goes to rest.
// Words("3 4 hello world", 2, rest) gives {"3","4"} and leaves rest as "hello world".
std::vector<std::string> Words(const std::string& line, std::size_t count, std::string& rest)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (words.size() < count && in >> word)
        words.push_back(word);
    std::getline(in >> std::ws, rest);
    return words;
}

// Reads the words of the arguments into the numbers in order: the first `required` must be there, the rest may.
// What follows them goes to rest.
bool ReadShorts(const std::string& args, std::size_t required, std::initializer_list<short*> numbers, std::string& rest)
{
    // At most one word per number is read, so any later words stay in rest for NothingMore.
    const std::vector<std::string> words = Words(args, numbers.size(), rest);
    if (words.size() < required)
        return false;
    std::size_t at = 0;
    for (short* number : numbers)
        if (at < words.size() && !ToShort(words[at++], *number))
            return false;
    return true;
}

} // namespace

bool NothingMore(const std::string& step, const std::string& rest, std::string& error)
{
    // Abridged trims the leftover words and cuts them to 40 characters, so a rest of blanks only
    // counts as nothing and a long rest is quoted short.
    const std::string extra = Abridged(rest, 40);
    if (extra.empty())
        return true;
    error = step + " takes no more words: \"" + extra + "\"";
    return false;
}

// A dialog operation: click, text, type, value or pick. On a closed dialog it does nothing, as for the
// user; an item an open dialog lacks is a mistake of the script.
bool ScriptRunner::DialogStep(const std::string& op, short dialId, const std::string& args, std::string& error)
{
    std::string rest;
    const bool takesNumber = op == "value" || op == "pick";
    // "value" and "pick" split off their number as a second word. For the other operations only
    // the item is split off, so a text keeps its inner blanks.
    const std::vector<std::string> words = Words(args, takesNumber ? 2 : 1, rest);
    short item = 0;
    if (words.empty() || !ToShort(words[0], item))
    {
        error = "an item number is needed";
        return false;
    }
    // A text takes the rest of the line; the other operations take only their numbers.
    if (op != "text" && op != "type" && !NothingMore(op, rest, error))
        return false;
    // The range is checked only on an open dialog: "click 5 0" on an open dialog with 4 items
    // fails with "has items 1 to 4", while on a closed dialog it goes to the driver.
    const short itemCount = DGGetItemCount(dialId);
    if (DGIsDialogOpen(dialId) && (item < 1 || item > itemCount))
    {
        error = op + " on item " + std::to_string(item) + ": dialog " + std::to_string(dialId) + " has items 1 to "
                + std::to_string(itemCount);
        return false;
    }
    if (op == "click")
    {
        Host::Driver::Click(dialId, item);
    }
    else if (op == "type")
    {
        Host::Driver::Type(dialId, item, GS::UniString(rest));
    }
    else if (op == "text")
    {
        Host::Driver::SetText(dialId, item, GS::UniString(rest));
    }
    else if (op == "value" || op == "pick")
    {
        long number = 0;
        // The number must be a whole number in strtol's sense, so "2.5" is refused. A value is
        // then passed on as a double.
        if (words.size() < 2 || !ToNumber(words[1], number))
        {
            error = "a number is needed";
            return false;
        }
        if (op == "value")
            Host::Driver::SetValue(dialId, item, static_cast<double>(number));
        else
            Host::Driver::Pick(dialId, item, static_cast<short>(number));
    }
    else
    {
        error = "unknown dialog operation " + op;
        return false;
    }
    return true;
}

bool ScriptRunner::Step(const std::string& line, std::string& error)
{
    std::string rest;
    // Only the first word is split off; a blank line or one whose first word starts with '#' is
    // skipped as done.
    const std::vector<std::string> words = Words(line, 1, rest);
    if (words.empty() || words[0][0] == '#')
        return true;
    const std::string& op = words[0];
    if (op == "menu")
        return Menu(rest, error);
    if (op == "expect")
        return Expect(rest, 0, error);
    if (op == "click" || op == "text" || op == "type" || op == "value" || op == "pick")
    {
        std::string args;
        // The dialog id is taken off the front here, so DialogStep sees only the item and what
        // follows.
        const std::vector<std::string> dialog = Words(rest, 1, args);
        short dialId = 0;
        if (dialog.empty() || !ToShort(dialog[0], dialId))
        {
            error = "a dialog id is needed";
            return false;
        }
        return DialogStep(op, dialId, args, error);
    }
    if (op == "message")
        return Message(rest, error);
    if (op == "tooltip")
        return ToolTip(rest, error);
    if (op == "hotkey")
        return HotKey(rest, error);
    if (op == "header" || op == "row")
        return HostProgram::ListStep(op, rest, error);
    if (op == "focus")
        return Focus(rest, error);
    if (op == "grow")
        return Grow(rest, error);
    if (op == "dock")
        return Dock(rest, error);
    if (op == "close" || op == "palette")
        return Close(op, rest, error);
    if (op == "answer")
        return Answer(rest, error);
    if (op == "modal")
        return Modal(rest, error);
    if (op == "event")
        return Event(rest, error);
    if (op == "idle")
    {
        if (!NothingMore(op, rest, error))
            return false;
        Host::Driver::Idle();
        return true;
    }
    // "dump model" must be matched before the general dump, which would otherwise reject "model"
    // as not "--html FILE".
    if (op == "dump" && rest == "model")
        return Show("model", Host::Driver::DumpModel(), "-model", error);
    if (op == "dump")
        return Dump(rest, error);
    if (op == "select")
        return Select(rest, error);
    if (op == "window")
        return Window(rest, error);
    if (op == "settings")
        return Settings(rest, error);
    if (op == "unload")
    {
        if (!NothingMore(op, rest, error))
            return false;
        // The unload acts on the runner's loader, the same one Settings searches for the module's
        // function.
        loader.Unload();
        std::cout << "unloaded\n";
        return true;
    }
    error = "unknown operation " + op;
    return false;
}

bool ScriptRunner::Menu(const std::string& args, std::string& error)
{
    std::string rest;
    const std::vector<std::string> words = Words(args, 2, rest);
    short id = 0;
    // The item defaults to 1 when only the menu id is given.
    short item = 1;
    if (words.empty() || !ToShort(words[0], id) || (words.size() > 1 && !ToShort(words[1], item)))
    {
        error = "menu needs a menu resource id";
        return false;
    }
    if (!NothingMore("menu", rest, error))
        return false;
    const GSErrCode result = Host::Driver::MenuCommand(id, item);
    // The command's result code is printed, and the step counts as run whatever the code is.
    std::cout << "menu " << id << " -> " << result << "\n";
    return true;
}

bool ScriptRunner::Message(const std::string& args, std::string& error)
{
    std::string rest;
    const std::vector<std::string> words = Words(args, 4, rest);
    short dialId = 0;
    short message = 0;
    short item = 0;
    long data = 0;
    // The data word is optional and read as a long in any base strtol takes, then cast to
    // DGMessageData.
    if (words.size() < 3 || !ToShort(words[0], dialId) || !ToShort(words[1], message) || !ToShort(words[2], item)
        || (words.size() > 3 && !ToNumber(words[3], data)))
    {
        error = "message needs a dialog, a message, an item and may take a data number";
        return false;
    }
    if (!NothingMore("message", rest, error))
        return false;
    const short answer = Host::Driver::PostMessage(dialId, message, item, static_cast<DGMessageData>(data));
    std::cout << "message " << message << " -> " << answer << "\n";
    return true;
}

bool ScriptRunner::ToolTip(const std::string& args, std::string& error)
{
    short dialId = 0;
    short item = 0;
    short row = 0;
    std::string rest;
    if (!ReadShorts(args, 2, {&dialId, &item, &row}, rest))
    {
        error = "tooltip needs a dialog and an item and may take a row";
        return false;
    }
    if (!NothingMore("tooltip", rest, error))
        return false;
    const GS::UniString tip = Host::Driver::ToolTip(dialId, item, row);
    std::cout << "tooltip \"" << tip.ToUtf8() << "\"\n";
    return true;
}

bool ScriptRunner::Close(const std::string& op, const std::string& args, std::string& error)
{
    std::string rest;
    const std::vector<std::string> words = Words(args, 2, rest);
    short id = 0;
    long message = 0;
    if (words.empty() || !ToShort(words[0], id)
        || (op == "palette" && (words.size() < 2 || !ToNumber(words[1], message))))
    {
        error = op == "close" ? "close needs a dialog" : "palette needs a registered id and a message";
        return false;
    }
    // For close, Words has already taken a second word out of rest, so it is put back here;
    // without that, "close 5 x" would pass.
    if (!NothingMore(op, op == "close" && words.size() > 1 ? words[1] + " " + rest : rest, error))
        return false;
    if (op == "close")
    {
        Host::Driver::RequestClose(id);
        // Whether the close worked is judged by the dialog still being open after the request, not
        // by a return value.
        std::cout << "close " << id << (DGIsDialogOpen(id) ? " refused" : " done") << "\n";
    }
    else
    {
        const bool sent = Host::Driver::PaletteMessage(id, static_cast<API_PaletteMessageID>(message));
        std::cout << "palette " << id << (sent ? " sent" : " not registered") << "\n";
    }
    return true;
}

// Moves the keyboard focus, then prints who holds it.
bool ScriptRunner::Focus(const std::string& args, std::string& error)
{
    short dialId = 0;
    short item = 0;
    std::string rest;
    if (!ReadShorts(args, 1, {&dialId, &item}, rest))
    {
        error = "focus needs a dialog (0: none) and may take an item";
        return false;
    }
    if (!NothingMore("focus", rest, error))
        return false;
    Host::Driver::Focus(dialId, item);
    short holder = 0;
    short focused = 0;
    // When a focus is held, its dialog and item are printed; "focus none" is printed when the call
    // reports no focus.
    if (DGGetKeyboardFocus(&holder, &focused))
        std::cout << "focus " << holder << " " << focused << "\n";
    else
        std::cout << "focus none\n";
    return true;
}

bool ScriptRunner::Grow(const std::string& args, std::string& error)
{
    short dialId = 0;
    short width = 0;
    short height = 0;
    std::string rest;
    if (!ReadShorts(args, 3, {&dialId, &width, &height}, rest))
    {
        error = "grow needs a dialog, a width and a height";
        return false;
    }
    if (!NothingMore("grow", rest, error))
        return false;
    const bool changed = Host::Driver::Grow(dialId, width, height);
    // The requested size is overwritten with the client size read back after Grow, so the printout
    // shows the size the dialog really has.
    DGGetDialogClientSize(dialId, 2, &width, &height);
    std::cout << "grow " << dialId << (changed ? " -> " : " unchanged ") << width << "x" << height << "\n";
    return true;
}

bool ScriptRunner::Dock(const std::string& args, std::string& error)
{
    std::string rest;
    const std::vector<std::string> words = Words(args, 2, rest);
    short dialId = 0;
    if (words.size() < 2 || !ToShort(words[0], dialId) || (words[1] != "on" && words[1] != "off"))
    {
        error = "dock needs a dialog and on or off";
        return false;
    }
    if (!NothingMore("dock", rest, error))
        return false;
    Host::Driver::SetDocked(dialId, words[1] == "on");
    // The printed state is read back from the palette, not taken from the word that was asked for.
    std::cout << "dock " << dialId << (DGIsDockablePaletteDocked(dialId) ? " docked" : " undocked") << "\n";
    return true;
}

bool ScriptRunner::HotKey(const std::string& args, std::string& error)
{
    short dialId = 0;
    short key = 0;
    short modifiers = 0;
    std::string rest;
    // The modifiers are optional and stay 0 when absent.
    if (!ReadShorts(args, 2, {&dialId, &key, &modifiers}, rest))
    {
        error = "hotkey needs a dialog and a key code";
        return false;
    }
    if (!NothingMore("hotkey", rest, error))
        return false;
    const bool taken = Host::Driver::PressHotKey(dialId, key, modifiers);
    std::cout << "hotkey " << key << (taken ? " taken" : " not registered") << "\n";
    return true;
}

bool ScriptRunner::Answer(const std::string& args, std::string& error)
{
    std::string rest;
    const std::vector<std::string> words = Words(args, 1, rest);
    short button = 0;
    // The alert answer must be one whole number after "alert", so "alert 2 3" fails because "2 3"
    // is not a number.
    if (!words.empty() && words[0] == "alert" && ToShort(rest, button))
    {
        Host::Driver::QueueAlertAnswer(button);
        return true;
    }
    if (!words.empty() && words[0] == "grab" && (rest == "take" || rest == "cancel"))
    {
        Host::Driver::QueueScreenGrab(rest == "take");
        return true;
    }
    // "{script}/" at the start of a path stands for the script's folder, so a session finds its files
    // from any working folder.
    const std::string scriptMark = "{script}/";
    // A path such as "{script}/in.txt" becomes scriptFolder + "/in.txt". Other paths are left as
    // they are.
    if (!words.empty() && words[0] == "file" && rest.compare(0, scriptMark.size(), scriptMark) == 0)
        rest = scriptFolder + "/" + rest.substr(scriptMark.size());
    // The driver gets the whole rest of the line, a filter or "cancel" included, and its refusal
    // turns into the usage error.
    if (!words.empty() && words[0] == "file" && Host::Driver::QueueFileAnswerText(rest))
        return true;
    error = "answer needs 'alert N', 'file PATH [FILTER]|cancel' or 'grab take|cancel'";
    return false;
}

bool ScriptRunner::Modal(const std::string& args, std::string& error)
{
    std::string rest;
    const std::vector<std::string> words = Words(args, 1, rest);
    short resId = 0;
    if (words.empty() || !ToShort(words[0], resId))
    {
        error = "modal needs a dialog resource id";
        return false;
    }
    std::vector<Host::ModalStep> steps;
    std::istringstream parts(rest);
    std::string part;
    // Each ';' ends one step, so "click 3; text 4 a b" gives the steps "click 3" and "text 4 a b".
    while (std::getline(parts, part, ';'))
    {
        // A step ends where its ';' begins; the blanks before it are no part of its text.
        part = Abridged(part, part.size());
        std::string stepArgs;
        const std::vector<std::string> opWords = Words(part, 1, stepArgs);
        if (opWords.empty())
            continue;
        const std::string op = opWords[0];
        const char* const dialogOps[] = {"click",   "text",   "type",   "value", "pick",   "tooltip", "focus", "grow",
                                         "message", "hotkey", "header", "row",   "expect", "idle",    "dump"};
        // Operations are checked while the line is read, so an unknown one fails on the modal line
        // before anything is queued.
        if (std::find(std::begin(dialogOps), std::end(dialogOps), op) == std::end(dialogOps))
        {
            error = "unknown dialog operation " + op;
            return false;
        }
        // Only idle checks for extra words now; the other operations check their arguments when
        // they run inside the dialog.
        if (op == "idle" && !NothingMore(op, stepArgs, error))
            return false;
        // The first step that fails ends the dialog's steps; the line that opened the dialog then ends the script.
        const std::string where = "dialog " + std::to_string(resId) + "'s script of line " + std::to_string(current)
                                  + " (" + Abridged(part, 50) + "): ";
        // The closure holds this and writes failure, so the runner must outlive the scripts the
        // driver keeps.
        steps.push_back([this, op, stepArgs, where](short dialId) {
            // After one failure, every later queued step is skipped until Run clears failure for
            // the next line.
            if (!failure.empty())
                return;
            std::string stepError;
            bool done = true;
            if (op == "expect")
                done = Expect(stepArgs, dialId, stepError);
            else if (op == "idle")
                Host::Driver::Idle();
            else if (op == "dump")
                done = Dump(stepArgs, stepError);
            else // As the same line would with the modal dialog's id in front of its arguments.
                done = Step(op + " " + std::to_string(dialId) + " " + stepArgs, stepError);
            if (!done)
                failure = where + stepError;
        });
    }
    // Each dialog's modal lines are kept in script order with a shortened text, so Finish can name
    // the first script that never ran.
    modalLines[resId].push_back({current, Abridged("modal " + args, 50)});
    Host::Driver::ScriptModal(resId, steps);
    return true;
}

// Selects the model file's elements by name, as the user would in the host's windows.
bool ScriptRunner::Select(const std::string& args, std::string& error)
{
    std::string rest;
    const std::vector<std::string> first = Words(args, 1, rest);
    // "none" followed by more words is refused. Plain "none" leaves the element list empty, which
    // clears the selection.
    if (!first.empty() && first[0] == "none" && !NothingMore("select none", rest, error))
        return false;
    std::istringstream names(args);
    std::vector<GS::Guid> elements;
    for (std::string name; names >> name;)
    {
        GS::Guid element;
        if (name == "none")
            continue;
        if (!Host::Driver::FindNamedElement(name, element))
        {
            error = "no element " + name + " in the model";
            return false;
        }
        elements.push_back(element);
    }
    // Empty args is checked after the loop, which does nothing on an empty string, so "select"
    // with no words still reports an error.
    if (args.empty())
    {
        error = "select needs element names or none";
        return false;
    }
    Host::Driver::SetSelection(elements);
    return true;
}

bool ScriptRunner::Window(const std::string& args, std::string& error)
{
    std::string rest;
    const std::vector<std::string> words = Words(args, 1, rest);
    short story = 0;
    const bool plan = !words.empty() && words[0] == "plan";
    // "plan" needs a story number. Any other words, "3d" included, go whole to BringToFront with
    // story 0, and a refusal there gives the same error.
    if (args.empty() || (plan && !ToShort(rest, story)) || !Host::Driver::BringToFront(plan ? "plan" : args, story))
    {
        error = "window needs 3d, plan and a story of the model, or a view of the model";
        return false;
    }
    return true;
}

bool ScriptRunner::Event(const std::string& args, std::string& error)
{
    long code = 0;
    // The four names map to the API notification codes; anything else must be a number that
    // ToNumber accepts.
    if (args == "new")
        code = APINotify_New;
    else if (args == "open")
        code = APINotify_Open;
    else if (args == "close")
        code = APINotify_Close;
    else if (args == "quit")
        code = APINotify_Quit;
    else if (!ToNumber(args, code))
    {
        error = "event needs new, open, close, quit or a number";
        return false;
    }
    const bool delivered = Host::Driver::ProjectEvent(static_cast<API_NotifyEventID>(code));
    std::cout << "event " << code << (delivered ? " delivered" : " not subscribed") << "\n";
    return true;
}

// The settings file as it is on disk, read through the loaded module so it names the module's own file.
bool ScriptRunner::Settings(const std::string& args, std::string& error)
{
    if (args != "file")
    {
        error = "settings takes 'file'";
        return false;
    }
    // The path comes from the loaded module's exported function. If the module lacks it or the
    // file cannot be opened, the settings are shown as empty text.
    auto* settingsFile = loader.Find<decltype(HostScript_SettingsFilePath)>("HostScript_SettingsFilePath");
    std::ifstream in;
    if (settingsFile != nullptr)
        in.open(settingsFile(), std::ios::binary);
    return Show("settings file", in ? std::string(std::istreambuf_iterator<char>(in), {}) : "", "-settings", error);
}

bool ScriptRunner::Dump(const std::string& args, std::string& error)
{
    std::string rest;
    const std::vector<std::string> words = Words(args, 2, rest);
    // Empty arguments give the plain dump; anything else must be "--html" followed by a file name.
    if (!args.empty() && (words.size() < 2 || words[0] != "--html"))
    {
        error = "dump takes --html FILE";
        return false;
    }
    if (!NothingMore("dump --html FILE", rest, error))
        return false;
    std::string file = words.size() > 1 ? words[1] : std::string();
    // The text dump is always shown first, and the HTML page is written only when a file was
    // given.
    if (!Show("dump", Host::Driver::Dump(), "", error))
        return false;
    if (file.empty())
        return true;
    // A name that does not start with '/' goes into the pages folder when one is set.
    if (!pagesFolder.empty() && file[0] != '/')
        file = pagesFolder + "/" + file;
    return WritePage(file, Host::Driver::DumpHtml(), error);
}

bool ScriptRunner::Expect(const std::string& args, short modalDialId, std::string& error)
{
    if (!HostProgram::Expect(args, modalDialId, error))
        return false;
    // Only expects that hold are counted.
    ++checks;
    return true;
}

void ScriptRunner::SetPagesFolder(const std::string& folder, const std::string& name)
{
    pagesFolder = folder;
    pagesName = name;
}

bool ScriptRunner::Show(const std::string& heading, const std::string& text, const std::string& suffix,
                        std::string& error)
{
    if (pagesFolder.empty())
    {
        std::cout << heading << "\n" << text << "end " << heading << "\n";
        return true;
    }
    char number[16];
    // numbered grows with every Show, so the third page with suffix "-model" becomes
    // "name-03-model.txt" in the pages folder.
    std::snprintf(number, sizeof number, "%02d", ++numbered);
    const std::string file = pagesFolder + "/" + pagesName + "-" + number + suffix + ".txt";
    if (!WritePage(file, text, error))
        return false;
    std::cout << heading << " -> " << file << "\n";
    return true;
}

bool ScriptRunner::WritePage(const std::string& file, const std::string& text, std::string& error)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open or write leaves the stream failed, and both are reported by this one test
    // after writing.
    if (!out)
    {
        error = "cannot write " + file;
        return false;
    }
    // Every page that was written is recorded, numbered text pages and HTML pages alike.
    pages.push_back(file);
    return true;
}

bool ScriptRunner::Run(const std::string& line, int number, std::string& error)
{
    // current must be set before Step, since Modal captures it, and failure must be cleared so it
    // holds only errors from modal steps run during this line.
    current = number;
    failure.clear();
    std::string why;
    // An error from the line itself takes precedence over a modal step's failure recorded in the
    // same line.
    if (!Step(line, why))
        error = "line " + std::to_string(number) + " (" + Abridged(line, 50) + "): " + why;
    else if (!failure.empty())
        error = "line " + std::to_string(number) + " (" + Abridged(line, 50) + "), " + failure;
    else
        return true;
    return false;
}

bool ScriptRunner::Finish(std::string& error) const
{
    int first = 0;
    for (const auto& [resId, lines] : modalLines)
    {
        const std::size_t waiting = std::min(Host::Driver::WaitingModalScripts(resId), lines.size());
        if (waiting == 0)
            continue;
        // The dialog's scripts run in the order of their lines: the last ones are those that never ran.
        const auto& [line, text] = lines[lines.size() - waiting];
        // Across dialogs, the earliest line that never ran wins, and error keeps the message for
        // that line.
        if (first != 0 && first < line)
            continue;
        first = line;
        error = "line " + std::to_string(line) + " (" + text + "): dialog " + std::to_string(resId)
                + " never opened to run this script";
    }
    return first == 0;
}

std::string Abridged(const std::string& text, std::size_t width)
{
    // Blanks and tabs are cut at both ends, and a text of blanks only gives an empty string.
    const std::string::size_type begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    std::string shown = text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
    // A 60-character text at width 50 keeps 47 characters plus "...", exactly 50. A width of 3 or
    // less never cuts.
    if (shown.size() > width && width > 3)
        shown = shown.substr(0, width - 3) + "...";
    return shown;
}

} // namespace HostProgram
