#pragma once

// The dialogs the tests of the host program's steps run on: a modal dialog
// 100 (OK button, edit field "start") and a palette 200 (a caption text, a list).
namespace host_steps {

inline const char* const stepResources = R"({
  "dialogs": {
    "100": {"title": "Modal", "width": 300, "height": 200, "items": [
      {"kind": "button", "rect": [10, 160, 90, 185], "text": "OK"},
      {"kind": "edit", "rect": [10, 10, 290, 30], "text": "start"}]},
    "200": {"kind": "palette", "title": "Palette", "width": 300, "height": 200, "items": [
      {"kind": "text", "rect": [0, 0, 100, 20], "text": "Caption text"},
      {"kind": "list", "rect": [0, 30, 300, 190]}]}
  }
})";

} // namespace host_steps
