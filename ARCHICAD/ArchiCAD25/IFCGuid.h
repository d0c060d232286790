#pragma once

// Conversions between the 22-character IFC GlobalId, a plain GUID record, the
// braced GUID text and a 20-character base-85 form. Narrow texts in
// caller-owned buffers; nothing is allocated and no state is kept.

#include <cstdint>

struct GuidRecord
{
    // Bytes 1-4 big-endian; a valid GlobalId fills only the low 32 bits.
    std::uint64_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// Decodes a 22-character GlobalId into the record; 1 on success, 0 on failure.
int getGuidFromString64(const char* string64, GuidRecord* guid);
// Writes the record's GlobalId (22 characters and a NUL) into buffer; null when it does not fit.
char* getString64FromGuid(const GuidRecord* guid, char* buffer, int capacity);
// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" for a GlobalId; null on failure or capacity below 39.
char* String64_To_HexaGuidString(const char* string64, char* buffer, int capacity);
// Writes the 20-character base-85 form of a GlobalId; null on failure or capacity below 21.
char* String64_To_String85(const char* string64, char* buffer, int capacity);
// Writes the GlobalId of a 20-character base-85 text; null on failure or capacity below 23.
char* String85_To_String64(const char* string85, char* buffer, int capacity);
