// The stand-in host: loads an add-on bundle, calls its entry points, then
// runs a script of driver operations from a file or stdin, printing every
// alert, file dialog and registration. Programs the add-on starts are printed
// with their argument vector, never run.
//
//   topiqa_host [--application-id N] [--version N] [--model FILE] BUNDLE [SCRIPT | -]
//
// The building model comes from the model file, the example model when none is named.

#include "AddOnLoader.h"
#include "HostDriver.h"
#include "HostExpect.h"
#include "HostScriptHooks.h"
#include "ListSteps.h"
#include "ProcessRunner.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const usage =
    "usage: topiqa_host [--application-id N] [--version N] [--model FILE] BUNDLE [SCRIPT | -]\n"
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
    "  (the first expect that fails ends the program with an error)\n"
    "modal operations, on the modal dialog without its id: click, text, type, value, pick, tooltip, focus,\n"
    "  grow, message, hotkey, idle, header, row, dump [--html FILE], expect (text, rows and header without the\n"
    "  dialog)\n";

bool ToNumber(const std::string& text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0';
}

bool ToShort(const std::string& text, short& value)
{
    long number = 0;
    if (!ToNumber(text, number) || number < -32768 || number > 32767)
        return false;
    value = static_cast<short>(number);
    return true;
}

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
bool ReadShorts(const std::string& args, std::size_t required, std::initializer_list<short*> numbers)
{
    std::string rest;
    const std::vector<std::string> words = Words(args, numbers.size(), rest);
    if (words.size() < required)
        return false;
    std::size_t at = 0;
    for (short* number : numbers)
        if (at < words.size() && !ToShort(words[at++], *number))
            return false;
    return true;
}

// A dialog operation on an open dialog: click, text, value or pick.
bool DialogStep(const std::string& op, short dialId, const std::string& args, std::string& error)
{
    std::string rest;
    const std::vector<std::string> words = Words(args, op == "text" || op == "type" ? 1 : 2, rest);
    short item = 0;
    if (words.empty() || !ToShort(words[0], item)) {
        error = "an item number is needed";
        return false;
    }
    if (op == "click") {
        Host::Driver::Click(dialId, item);
    } else if (op == "type") {
        Host::Driver::Type(dialId, item, GS::UniString(rest));
    } else if (op == "text") {
        Host::Driver::SetText(dialId, item, GS::UniString(rest));
    } else if (op == "value" || op == "pick") {
        long number = 0;
        if (words.size() < 2 || !ToNumber(words[1], number)) {
            error = "a number is needed";
            return false;
        }
        if (op == "value")
            Host::Driver::SetValue(dialId, item, static_cast<double>(number));
        else
            Host::Driver::Pick(dialId, item, static_cast<short>(number));
    } else {
        error = "unknown dialog operation " + op;
        return false;
    }
    return true;
}

class Session
{
public:
    explicit Session(Host::AddOnLoader& addOn) : loader(addOn) {}
    // A relative path of `answer file` is taken from this folder (the script's), when set.

    bool Run(const std::string& line, std::string& error)
    {
        std::string rest;
        const std::vector<std::string> words = Words(line, 1, rest);
        if (words.empty() || words[0][0] == '#')
            return true;
        const std::string& op = words[0];
        if (op == "menu")
            return Menu(rest, error);
        if (op == "expect")
            return HostProgram::Expect(rest, 0, error);
        if (op == "click" || op == "text" || op == "type" || op == "value" || op == "pick") {
            std::string args;
            const std::vector<std::string> dialog = Words(rest, 1, args);
            short dialId = 0;
            if (dialog.empty() || !ToShort(dialog[0], dialId)) {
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
        if (op == "idle") {
            Host::Driver::Idle();
            return true;
        }
        if (op == "dump" && rest == "model")
        {
            std::cout << "model\n" << Host::Driver::DumpModel() << "end model\n";
            return true;
        }
        if (op == "dump")
            return Dump(rest, error);
        if (op == "select")
            return Select(rest, error);
        if (op == "window")
            return Window(rest, error);
        if (op == "settings")
            return Settings(rest, error);
        if (op == "unload") {
            loader.Unload();
            std::cout << "unloaded\n";
            return true;
        }
        error = "unknown operation " + op;
        return false;
    }

    // True, with the error, when an expect in a modal step failed.
    bool Failed(std::string& error) const
    {
        if (failure.empty())
            return false;
        error = failure;
        return true;
    }

private:
    bool Menu(const std::string& args, std::string& error)
    {
        std::string rest;
        const std::vector<std::string> words = Words(args, 2, rest);
        short id = 0;
        short item = 1;
        if (words.empty() || !ToShort(words[0], id) || (words.size() > 1 && !ToShort(words[1], item))) {
            error = "menu needs a menu resource id";
            return false;
        }
        const GSErrCode result = Host::Driver::MenuCommand(id, item);
        std::cout << "menu " << id << " -> " << result << "\n";
        return true;
    }

    bool Message(const std::string& args, std::string& error)
    {
        std::string rest;
        const std::vector<std::string> words = Words(args, 4, rest);
        short dialId = 0;
        short message = 0;
        short item = 0;
        long data = 0;
        if (words.size() < 3 || !ToShort(words[0], dialId) || !ToShort(words[1], message) || !ToShort(words[2], item)
            || (words.size() > 3 && !ToNumber(words[3], data)))
        {
            error = "message needs a dialog, a message, an item and may take a data number";
            return false;
        }
        const short answer = Host::Driver::PostMessage(dialId, message, item, static_cast<DGMessageData>(data));
        std::cout << "message " << message << " -> " << answer << "\n";
        return true;
    }

    bool ToolTip(const std::string& args, std::string& error)
    {
        short dialId = 0;
        short item = 0;
        short row = 0;
        if (!ReadShorts(args, 2, {&dialId, &item, &row}))
        {
            error = "tooltip needs a dialog and an item and may take a row";
            return false;
        }
        const GS::UniString tip = Host::Driver::ToolTip(dialId, item, row);
        std::cout << "tooltip \"" << tip.ToUtf8() << "\"\n";
        return true;
    }

    bool Close(const std::string& op, const std::string& args, std::string& error)
    {
        std::string rest;
        const std::vector<std::string> words = Words(args, 2, rest);
        short id = 0;
        long message = 0;
        if (words.empty() || !ToShort(words[0], id) || (op == "palette" && (words.size() < 2 || !ToNumber(words[1], message)))) {
            error = op == "close" ? "close needs a dialog" : "palette needs a registered id and a message";
            return false;
        }
        if (op == "close") {
            Host::Driver::RequestClose(id);
            std::cout << "close " << id << (DGIsDialogOpen(id) ? " refused" : " done") << "\n";
        } else {
            const bool sent = Host::Driver::PaletteMessage(id, static_cast<API_PaletteMessageID>(message));
            std::cout << "palette " << id << (sent ? " sent" : " not registered") << "\n";
        }
        return true;
    }

    // Moves the keyboard focus, then prints who holds it.
    bool Focus(const std::string& args, std::string& error)
    {
        short dialId = 0;
        short item = 0;
        if (!ReadShorts(args, 1, {&dialId, &item}))
        {
            error = "focus needs a dialog (0: none) and may take an item";
            return false;
        }
        Host::Driver::Focus(dialId, item);
        short holder = 0;
        short focused = 0;
        if (DGGetKeyboardFocus(&holder, &focused))
            std::cout << "focus " << holder << " " << focused << "\n";
        else
            std::cout << "focus none\n";
        return true;
    }

    bool Grow(const std::string& args, std::string& error)
    {
        short dialId = 0;
        short width = 0;
        short height = 0;
        if (!ReadShorts(args, 3, {&dialId, &width, &height}))
        {
            error = "grow needs a dialog, a width and a height";
            return false;
        }
        const bool changed = Host::Driver::Grow(dialId, width, height);
        DGGetDialogClientSize(dialId, 2, &width, &height);
        std::cout << "grow " << dialId << (changed ? " -> " : " unchanged ") << width << "x" << height << "\n";
        return true;
    }

    bool Dock(const std::string& args, std::string& error)
    {
        std::string rest;
        const std::vector<std::string> words = Words(args, 2, rest);
        short dialId = 0;
        if (words.size() < 2 || !ToShort(words[0], dialId) || (words[1] != "on" && words[1] != "off"))
        {
            error = "dock needs a dialog and on or off";
            return false;
        }
        Host::Driver::SetDocked(dialId, words[1] == "on");
        std::cout << "dock " << dialId << (DGIsDockablePaletteDocked(dialId) ? " docked" : " undocked") << "\n";
        return true;
    }

    bool HotKey(const std::string& args, std::string& error)
    {
        short dialId = 0;
        short key = 0;
        short modifiers = 0;
        if (!ReadShorts(args, 2, {&dialId, &key, &modifiers}))
        {
            error = "hotkey needs a dialog and a key code";
            return false;
        }
        const bool taken = Host::Driver::PressHotKey(dialId, key, modifiers);
        std::cout << "hotkey " << key << (taken ? " taken" : " not registered") << "\n";
        return true;
    }

    bool Answer(const std::string& args, std::string& error)
    {
        std::string rest;
        const std::vector<std::string> words = Words(args, 1, rest);
        short button = 0;
        if (!words.empty() && words[0] == "alert" && ToShort(rest, button)) {
            Host::Driver::QueueAlertAnswer(button);
            return true;
        }
        if (!words.empty() && words[0] == "grab" && (rest == "take" || rest == "cancel")) {
            Host::Driver::QueueScreenGrab(rest == "take");
            return true;
        }
        // "{script}/" at the start of a path stands for the script's folder, so a session finds its files
        // from any working folder.
        const std::string scriptMark = "{script}/";
        if (!words.empty() && words[0] == "file" && rest.compare(0, scriptMark.size(), scriptMark) == 0)
            rest = scriptFolder + "/" + rest.substr(scriptMark.size());
        if (!words.empty() && words[0] == "file" && Host::Driver::QueueFileAnswerText(rest))
            return true;
        error = "answer needs 'alert N', 'file PATH [FILTER]|cancel' or 'grab take|cancel'";
        return false;
    }

    bool Modal(const std::string& args, std::string& error)
    {
        std::string rest;
        const std::vector<std::string> words = Words(args, 1, rest);
        short resId = 0;
        if (words.empty() || !ToShort(words[0], resId)) {
            error = "modal needs a dialog resource id";
            return false;
        }
        std::vector<Host::ModalStep> steps;
        std::istringstream parts(rest);
        std::string part;
        while (std::getline(parts, part, ';')) {
            std::string stepArgs;
            const std::vector<std::string> opWords = Words(part, 1, stepArgs);
            if (opWords.empty())
                continue;
            const std::string op = opWords[0];
            if (op == "expect")
            {
                // A failure ends the dialog's steps; the line that opened it then ends the program.
                steps.push_back([this, stepArgs](short dialId) {
                    if (failure.empty())
                        HostProgram::Expect(stepArgs, dialId, failure);
                });
                continue;
            }
            if (op == "idle")
            {
                steps.push_back([](short) { Host::Driver::Idle(); });
                continue;
            }
            if (op == "dump") {
                steps.push_back([this, stepArgs](short) {
                    std::string stepError;
                    if (failure.empty() && !Dump(stepArgs, stepError))
                        std::cout << "error: " << stepError << "\n";
                });
                continue;
            }
            const char* const dialogOps[] = {"click", "text", "type",    "value",  "pick",   "tooltip",
                                             "focus", "grow", "message", "hotkey", "header", "row"};
            if (std::find(std::begin(dialogOps), std::end(dialogOps), op) == std::end(dialogOps))
            {
                error = "unknown dialog operation " + op;
                return false;
            }
            // The step runs as the same line would with the modal dialog's id in front of its arguments.
            steps.push_back([this, op, stepArgs](short dialId) {
                std::string stepError;
                if (failure.empty() && !Run(op + " " + std::to_string(dialId) + " " + stepArgs, stepError))
                    std::cout << "error: " << stepError << "\n";
            });
        }
        Host::Driver::ScriptModal(resId, steps);
        return true;
    }

    // Selects the model file's elements by name, as the user would in the host's windows.
    bool Select(const std::string& args, std::string& error)
    {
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
        if (args.empty())
        {
            error = "select needs element names or none";
            return false;
        }
        Host::Driver::SetSelection(elements);
        return true;
    }

    bool Window(const std::string& args, std::string& error)
    {
        std::string rest;
        const std::vector<std::string> words = Words(args, 1, rest);
        short story = 0;
        const bool plan = !words.empty() && words[0] == "plan";
        if (args.empty() || (plan && !ToShort(rest, story)) || !Host::Driver::BringToFront(plan ? "plan" : args, story))
        {
            error = "window needs 3d, plan and a story of the model, or a view of the model";
            return false;
        }
        return true;
    }

    bool Event(const std::string& args, std::string& error)
    {
        long code = 0;
        if (args == "new")
            code = APINotify_New;
        else if (args == "open")
            code = APINotify_Open;
        else if (args == "close")
            code = APINotify_Close;
        else if (args == "quit")
            code = APINotify_Quit;
        else if (!ToNumber(args, code)) {
            error = "event needs new, open, close, quit or a number";
            return false;
        }
        const bool delivered = Host::Driver::ProjectEvent(static_cast<API_NotifyEventID>(code));
        std::cout << "event " << code << (delivered ? " delivered" : " not subscribed") << "\n";
        return true;
    }

    // The settings file as it is on disk, read through the loaded module so it names the module's own file.
    bool Settings(const std::string& args, std::string& error)
    {
        if (args != "file")
        {
            error = "settings takes 'file'";
            return false;
        }
        auto* settingsFile = loader.Find<decltype(HostScript_SettingsFilePath)>("HostScript_SettingsFilePath");
        std::ifstream in;
        if (settingsFile != nullptr)
            in.open(settingsFile(), std::ios::binary);
        std::cout << "settings file\n"
                  << (in ? std::string(std::istreambuf_iterator<char>(in), {}) : "") << "end settings file\n";
        return true;
    }

    bool Dump(const std::string& args, std::string& error)
    {
        std::cout << "dump\n" << Host::Driver::Dump() << "end dump\n";
        if (args.empty())
            return true;
        std::string file;
        const std::vector<std::string> words = Words(args, 1, file);
        // A modal step ends where its ';' begins; the blanks before it are no part of the name.
        file.erase(file.find_last_not_of(" \t") + 1);
        if (words.empty() || words[0] != "--html" || file.empty()) {
            error = "dump takes --html FILE";
            return false;
        }
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << Host::Driver::DumpHtml();
        if (!out) {
            error = "cannot write " + file;
            return false;
        }
        return true;
    }

    Host::AddOnLoader& loader;

public:
    // The folder of the script file; "." for a script read from standard input.
    std::string scriptFolder = ".";
    std::string failure;
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::int32_t applicationId = APIAppl_ArchiCADID;
    short version = 25;
    std::size_t at = 0;
    std::string model = TOPIQA_EXAMPLE_MODEL;
    while (at + 1 < args.size() && (args[at] == "--application-id" || args[at] == "--version" || args[at] == "--model"))
    {
        long number = 0;
        if (args[at] == "--model")
        {
            model = args[at + 1];
            at += 2;
            continue;
        }
        if (!ToNumber(args[at + 1], number)) {
            std::cerr << usage;
            return 2;
        }
        if (args[at] == "--application-id")
            applicationId = static_cast<std::int32_t>(number);
        else
            version = static_cast<short>(number);
        at += 2;
    }
    if (at >= args.size() || args.size() - at > 2) {
        std::cerr << usage;
        return 2;
    }
    Host::Driver::SetApplication(applicationId, version);
    Host::Driver::SetEventLog([](const std::string& line) { std::cout << line << "\n"; });
    // The add-on's opener shows what it would run instead of starting a browser.
    static Host::PrintingRunner printer;
    Host::ProcessRunner::Replace(&printer);

    Host::AddOnLoader loader;
    std::string error;
    if (!loader.Load(args[at], &error)) {
        std::cerr << "topiqa_host: " << error << "\n";
        return 1;
    }
    if (!Host::Driver::LoadModel(model, &error))
    {
        std::cerr << "topiqa_host: " << error << "\n";
        return 1;
    }
    std::ifstream file;
    const bool fromStdin = args.size() - at == 1 || args[at + 1] == "-";
    if (!fromStdin) {
        file.open(args[at + 1]);
        if (!file) {
            std::cerr << "topiqa_host: cannot read " << args[at + 1] << "\n";
            return 1;
        }
    }
    std::istream& script = fromStdin ? std::cin : file;
    Session session(loader);
    if (!fromStdin)
    {
        const std::string::size_type slash = args[at + 1].find_last_of('/');
        session.scriptFolder =
            slash == std::string::npos ? "." : args[at + 1].substr(0, std::max<std::string::size_type>(slash, 1));
    }
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        ++number;
        if (!session.Run(line, error) || session.Failed(error))
        {
            std::cerr << "topiqa_host: line " << number << ": " << error << "\n";
            return 1;
        }
    }
    loader.Unload();
    return 0;
}
