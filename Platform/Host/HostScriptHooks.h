#pragma once

// Functions a module may export beyond its entry points for the host
// program's script, which finds them with AddOnLoader::Find. They run in the
// loaded module, on its own state (settings, texts), as the module's own
// commands would.

extern "C"
{
    // Opens the settings dialog as the add-on's palette will and returns when it closes; false when it failed.
    bool HostScript_ShowSettings();
    // The add-on's settings file (UTF-8 path), its settings read first; valid until the next call.
    const char* HostScript_SettingsFilePath();
}
