// The runtime's C interface: global initialisation and shutdown, version, and
// noise-cancellation sessions kept in a registry keyed by an opaque handle.
//
// Every function catches everything: no exception crosses this boundary.
// Functions returning int return a status:
//   0 success;
//   1 an exception outside the standard family (a failed runtime assertion),
//     logged "<function>: Unknown error";
//   2 a standard exception, logged "<function>: Error: <what>"; also an
//     unknown handle in nolvoDestroyNc;
//   3 a null pointer or zero value where one is required, logged
//     "<function>: Null input argument"; also an unknown handle in the
//     processing functions and nolvoGetNcSessionStats, logged
//     "<function>: Invalid session handle".
// The create functions return a session handle, 0 on any failure. Messages go
// to the C-interface logger (Nolvo::AudioSdk::getLogger) at level 4; whether
// they are delivered depends on the callback and level given to
// nolvoGlobalInit.
//
// The functions have C linkage but are internal to the library (hidden
// visibility). The header is for C++ callers: the statistics records are the
// runtime's C-layout records of nolvo/framework/frame_stats.h.
//
// Ownership: callers own every record and buffer they pass; nothing is kept
// after a call returns except a session's own copy of what it needs (a model
// package given as bytes is read during creation only).
// Threading: nolvoGlobalInit and nolvoGlobalDestroy must be serialised by the
// caller and not run while any other function runs. Different sessions may be
// created, processed and destroyed on different threads at once; the calls of
// one session must be serialised by its caller. The registry lock is held only
// to look a handle up, to insert it and to erase it.
// Real-time: the processing functions take the registry lock briefly for the
// look-up, copy the input frame once, and log only on failure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nolvo/framework/frame_stats.h"

// Status codes of the int-returning functions.
enum NolvoStatus : int {
    kNolvoStatusOk = 0,
    kNolvoStatusUnknownError = 1,
    kNolvoStatusError = 2,
    kNolvoStatusInvalidArgument = 3,
};

// One model package: a file path, or bytes in memory (used when blob is
// non-null and blobSize non-zero).
struct NcModelInfo {
    const wchar_t* path;   // nul-terminated 32-bit wide string; may be empty when blob is given; never null
    const uint8_t* blob;   // package bytes or null; must stay valid during the create call
    uint64_t blobSize;     // number of bytes at blob
};

struct NcCreateParams {
    int32_t inputSampleRate;             // Hz: 8000, 16000, 24000, 32000, 44100, 48000, 88200, 96000
    int32_t frameDuration;               // ms: 10, 15, 20, 30, 32
    int32_t outputSampleRate;            // Hz, same set as the input rate
    const NcModelInfo* modelInfo;        // required
    uint8_t enableSessionStats;          // 1 to keep session statistics, 0 not to
    const NcModelInfo* ringtoneModelInfo;  // optional; used only when it and its path are non-null
};

namespace Nolvo::AudioSdk {
struct VersionInfo {
    uint16_t major;
    uint16_t minor;
    uint16_t patch;
    uint32_t build;
};
}  // namespace Nolvo::AudioSdk

extern "C" {

// Log callback of the host: (message, level 0..6).
typedef void (*NolvoLogCallback)(const char* message, int level);

// workingDirectory: nul-terminated wide path, may be empty (no working
// directory) but not null. callback may be null. logLevel 0..6, 6 = off.
int nolvoGlobalInit(const wchar_t* workingDirectory, NolvoLogCallback callback, int logLevel);
int nolvoGlobalDestroy(void);
// Fills 9, 17, 0, 1123.
int nolvoGetVersion(Nolvo::AudioSdk::VersionInfo* version);

// Handle of a new session, 0 on any failure (the reason is logged). A
// ringtone model selects the ringtone-aware processor, which this build does
// not provide: such a call returns 0.
uint64_t nolvoCreateNcInt16(const NcCreateParams* params);
uint64_t nolvoCreateNcFloat(const NcCreateParams* params);

// One frame: inputLength samples in, exactly the session's output frame length
// out (otherwise 2, output untouched). level: noise suppression 0..100.
// stats may be null; when given it receives the frame's statistics.
// Float samples are passed through unscaled.
int nolvoProcessNcInt16(uint64_t handle, const int16_t* input, size_t inputLength, int16_t* output,
                        size_t outputLength, float level, Nolvo::AudioSdk::PerFrameStats* stats);
int nolvoProcessNcFloat(uint64_t handle, const float* input, size_t inputLength, float* output,
                        size_t outputLength, float level, Nolvo::AudioSdk::PerFrameStats* stats);

// Accepts handles of either sample type.
int nolvoDestroyNc(uint64_t handle);
// Session totals of the last processed frame; status 2 when the session was
// created without session statistics.
int nolvoGetNcSessionStats(uint64_t handle, Nolvo::AudioSdk::SessionStats* stats);

}  // extern "C"
