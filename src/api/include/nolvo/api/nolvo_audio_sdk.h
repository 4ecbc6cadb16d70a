// The C++ functions behind the runtime's C interface: global initialisation,
// shutdown and version, and the value types sessions are described with.
//
// globalInit/globalDestroy/getVersion fetch the process-wide C-interface
// logger and runtime adapter and forward to the *Impl forms, which take them
// as arguments (so they can be driven with other instances).
//
// Threading: initialisation and shutdown are not locked here; the caller must
// serialise them and must not run them while sessions are being created. The
// initialised flag is only meaningful under that discipline.
// Real-time: nothing here is on the per-frame path.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "nolvo/api/nolvo_audio_sdk_c.h"
#include "nolvo/common/logger.h"

namespace Nolvo::AudioSdk {

class IRhuAdapter;

// Same numbers as Nolvo::LogLevel: 0..6, 6 off; the runtime reports at 4.
using LogLevel = Nolvo::LogLevel;
using LogCallback = std::function<void(const std::string& message, LogLevel level)>;

// Rates a session accepts; values are hertz.
enum class SamplingRate : int32_t {
    Hz8000 = 8000,
    Hz16000 = 16000,
    Hz24000 = 24000,
    Hz32000 = 32000,
    Hz44100 = 44100,
    Hz48000 = 48000,
    Hz88200 = 88200,
    Hz96000 = 96000,
};

// Frame durations a session accepts; values are milliseconds.
enum class FrameDuration : int32_t {
    Ms10 = 10,
    Ms15 = 15,
    Ms20 = 20,
    Ms30 = 30,
    Ms32 = 32,
};

void globalInit(const std::wstring& workingDirectory, const LogCallback& callback, LogLevel level);
// Throws std::logic_error "globalInitImpl: Already initialized" and
// std::invalid_argument for a missing adapter or logger; an adapter that fails
// to initialise leaves the runtime not initialised.
void globalInitImpl(const std::wstring& workingDirectory, const std::shared_ptr<IRhuAdapter>& adapter,
                    const std::shared_ptr<Nolvo::ILogger>& logger, const LogCallback& callback, LogLevel level);

void globalDestroy();
// Throws std::logic_error "globalDestroyImpl: Not initialized". The logger's
// callback and level stay as they were.
void globalDestroyImpl(const std::shared_ptr<IRhuAdapter>& adapter);

bool isGlobalInitialized();

void getVersion(VersionInfo& version);
void getVersionImpl(VersionInfo& version);

}  // namespace Nolvo::AudioSdk
