#pragma once

// The host program's script: one driver step per line, run in order against
// the loaded add-on. What the steps print goes to standard output; dumps go
// there too, or to page files when a pages folder is set.

#include "AddOnLoader.h"

#include <map>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace HostProgram {

// The script lines the runner knows, for the program's usage text.
extern const char* const scriptSyntax;

// A number in C notation (decimal, 0x hex, 0 octal) that fills the text; false otherwise.
bool ToNumber(const std::string& text, long& value);
// The text without the blanks around it, cut to width with "..." at the end when longer.
std::string Abridged(const std::string& text, std::size_t width);
// True when rest holds no word; else false with the error naming the words the step does not take.
bool NothingMore(const std::string& step, const std::string& rest, std::string& error);

class ScriptRunner
{
public:
    explicit ScriptRunner(Host::AddOnLoader& addOn) : loader(addOn) {}

    // "{script}/" at the start of an `answer file` path stands for this folder ("." by default).
    void SetScriptFolder(const std::string& folder) { scriptFolder = folder; }
    // Every dump, model dump and settings file goes to a page of its own in the folder, named
    // <name>-NN[-model|-settings].txt, instead of standard output; a relative `dump --html` file goes there too.
    void SetPagesFolder(const std::string& folder, const std::string& name);

    // Runs one line of the script (number from 1). A mistake in the line, a check that fails there or in
    // a dialog script the line set off ends the script: false with the error, which names the line.
    bool Run(const std::string& line, int number, std::string& error);
    // After the last line: false, naming its line, when a dialog script never ran (its dialog did not open).
    bool Finish(std::string& error) const;

    // The expect steps that held so far, modal ones included.
    int Checks() const { return checks; }
    // The page files written so far, in order.
    const std::vector<std::string>& Pages() const { return pages; }

private:
    bool Step(const std::string& line, std::string& error);
    bool Expect(const std::string& args, short modalDialId, std::string& error);
    bool DialogStep(const std::string& op, short dialId, const std::string& args, std::string& error);
    bool Menu(const std::string& args, std::string& error);
    bool Message(const std::string& args, std::string& error);
    bool ToolTip(const std::string& args, std::string& error);
    bool Close(const std::string& op, const std::string& args, std::string& error);
    bool Focus(const std::string& args, std::string& error);
    bool Grow(const std::string& args, std::string& error);
    bool Dock(const std::string& args, std::string& error);
    bool HotKey(const std::string& args, std::string& error);
    bool Answer(const std::string& args, std::string& error);
    bool Modal(const std::string& args, std::string& error);
    bool Select(const std::string& args, std::string& error);
    bool Window(const std::string& args, std::string& error);
    bool Event(const std::string& args, std::string& error);
    bool Settings(const std::string& args, std::string& error);
    bool Dump(const std::string& args, std::string& error);
    // Prints the text between its heading and end lines, or writes it to the next page with that suffix.
    bool Show(const std::string& heading, const std::string& text, const std::string& suffix, std::string& error);
    bool WritePage(const std::string& file, const std::string& text, std::string& error);

    Host::AddOnLoader& loader;
    std::string scriptFolder = ".";
    std::string pagesFolder;
    std::string pagesName;
    std::vector<std::string> pages;
    int numbered = 0;
    int checks = 0;
    // The line being run, and the first failure of a dialog script it set off.
    int current = 0;
    std::string failure;
    // The lines (number and text) of the scripts of each modal dialog, oldest first.
    std::map<short, std::vector<std::pair<int, std::string>>> modalLines;
};

} // namespace HostProgram
