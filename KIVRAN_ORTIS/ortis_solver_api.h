#pragma once
// The quadtree library's solver interface, as the engine sees it: every argument by
// address except the text lengths, which follow the texts by value; a call with an error
// argument writes 0 or a code of the library's table there.

#include <cstdint>

extern "C" {

// Before initialisation, in this order: the log file (truncated, then appended to by
// every call), the version (1, 23), the time-step history file, the GPU listing (GPU
// hardware only), the hardware (1 CPU with count threads, 2 GPU with one device).
void ortisSolver_setLogFilename(const char* name, std::int32_t nameLength);
void ortisSolver_DLLVersion(std::int32_t* major, std::int32_t* minor, std::int32_t* error);
void ortisSolver_setTimestepHistoryFilename(const char* name, std::int32_t nameLength);
void ortisSolver_checkGPUs(std::int32_t* nDevices);
void ortisSolver_setHardware(std::int32_t* option, std::int32_t* count, std::int32_t* deviceIds,
                             std::int32_t* error);
// Ends a run: releases every file and table and returns the library to its loaded state.
void ortisSolver_finalise();
}
