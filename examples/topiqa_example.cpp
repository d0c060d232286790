// Example of the data-management library: converts a GUID to its IFC GlobalId
// and back, and writes a record to a log file in the user data folder.
//   topiqa_example [GUID]
#include "Conversions.h"
#include "KV_Log.h"
#include "KV_LogBuffer.h"
#include "KV_UserDataFolder.h"
#include "StringConversions.h"

#include <iostream>
#include <string>

using namespace Korvalith_internal;
using VARZO::StringConversions;

// With no argument a fresh GUID is made, so the round trip always has input; an argument that
// fails the GUID check ends the program with status 1 before any folder or log is touched.
int main(int argc, char** argv)
{
    std::wstring guid = argc > 1 ? StringConversions::StringToWstring(argv[1]) : Conversions::CreateGuid();
    if (!Conversions::IsValidGuid(guid)) {
        std::cerr << "Not a GUID: " << (argc > 1 ? argv[1] : "") << "\n";
        return 1;
    }
    // The GlobalId and its conversion back are both printed, so a user can compare the last line
    // with the first to see that the round trip gives back the input.
    const std::wstring ifcGuid = Conversions::GuidToIfcGuid(guid);
    const std::wstring back = Conversions::IfcGuidToGuid(ifcGuid);

    std::cout << "GUID            " << StringConversions::WstringToString(guid) << "\n"
              << "IFC GlobalId    " << StringConversions::WstringToString(ifcGuid) << "\n"
              << "back to a GUID  " << StringConversions::WstringToString(back) << "\n";

    const std::wstring client = L"AC";
    // The folder has to exist before a log path inside it is set; when it cannot be made the
    // program stops with status 1 and nothing is logged.
    if (!KV_CreateUserDataFolder(client)) {
        std::cerr << "The user data folder cannot be created\n";
        return 1;
    }
    const std::wstring logPath = KV_GetUserDataFolder(client) + L"topiqa_example_log.txt";
    KV_Log::SetPath(logPath);
    // The record is only buffered here; Flush writes it out before the path is printed.
    KV_LogBuffer::GetInstance()->AppendLineProduction(
        std::vector<std::wstring>{L"Example:", L"GUID", guid, L"IFC GlobalId", ifcGuid});
    KV_LogBuffer::GetInstance()->Flush();

    std::cout << "log file        " << StringConversions::WstringToString(logPath) << "\n";
    return 0;
}
