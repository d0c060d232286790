#pragma once

// Writes the exception being handled to the library's log as
// "dropped exception in <where>: <what>", so a refusal that ends an operation
// leaves a trace. Call only inside a catch block; never throws.
void LogDroppedException(const char* where) noexcept;
