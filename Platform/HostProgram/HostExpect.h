#pragma once

#include <string>

namespace HostProgram {

// Checks one `expect` step of the host program's script: "text DIALOG ITEM
// TEXT" (the item's text, exactly), "rows DIALOG ITEM N" (a list's row count),
// "header DIALOG ITEM TEXTS" (a list's header items joined by " | ", the sort
// arrow as ^ or v after its item), "open DIALOG", "shown DIALOG" (every modal
// script of the dialog has run: it opened as often as it was scripted) or
// "alert TEXT" (held in the last alert's large or small text). In a modal step (modalDialId not 0)
// text, rows and header name no dialog:
// the modal one is meant. True when it holds; else error says what was
// expected and what was found, or what is wrong with the step.
bool Expect(const std::string& args, short modalDialId, std::string& error);

} // namespace HostProgram
