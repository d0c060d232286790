#pragma once

// The host's memory blocks: pointers and handles that know their size.

#include <cstdint>

using GSPtr = char*;
using GSHandle = char**;
using GSSize = std::int64_t;

const int ALLOCATE_CLEAR = 1;

// A block of size bytes (cleared with ALLOCATE_CLEAR); null when size is negative or memory is short.
GSPtr BMAllocatePtr(GSSize size, int flags, int reserved);
void BMKillPtr(GSPtr* ptr);
GSSize BMGetPtrSize(GSPtr ptr);
GSHandle BMAllocateHandle(GSSize size, int flags, int reserved);
void BMKillHandle(GSHandle* handle);
GSSize BMGetHandleSize(GSHandle handle);
// Changes the size keeping the content; 0, or an error code with the handle unchanged.
int BMReallocHandle(GSHandle handle, GSSize newSize, int flags, int reserved);
void BNFillMemory(void* destination, GSSize size, unsigned char value);
void BNZeroMemory(void* destination, GSSize size);
