#pragma once

// Functions a module may export beyond its entry points for the host
// program's script, which finds them with AddOnLoader::Find. They run in the
// loaded module, on its own state (settings, texts), as the module's own
// commands would.

extern "C"
{
    // The add-on's settings file (UTF-8 path), its settings read first; valid until the next call.
    const char* HostScript_SettingsFilePath();
}
