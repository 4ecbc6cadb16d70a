// C functions for global initialisation, shutdown and version.
#include <string>

#include "c_boundary.h"
#include "nolvo/api/nolvo_audio_sdk.h"
#include "nolvo/api/nolvo_audio_sdk_c.h"

using namespace Nolvo::AudioSdk;

extern "C" {

int nolvoGlobalInit(const wchar_t* workingDirectory, NolvoLogCallback callback, int logLevel) {
    // Must come before the std::wstring below is built, since constructing one from a null pointer
    // is undefined.
    if (workingDirectory == nullptr) {
        detail::logNullArgument("nolvoGlobalInit");
        return kNolvoStatusInvalidArgument;
    }
    return detail::callWithStatus("nolvoGlobalInit", [&] {
        // Captures the function pointer by value because the logger keeps the callback after this
        // call returns. A null callback is accepted and drops the messages; the text passed on is
        // valid only during the callback.
        const LogCallback wrapped = [callback](const std::string& message, LogLevel level) {
            if (callback != nullptr) {
                callback(message.c_str(), static_cast<int>(level));
            }
        };
        globalInit(std::wstring(workingDirectory), wrapped, static_cast<LogLevel>(logLevel));
        return kNolvoStatusOk;
    });
}

int nolvoGlobalDestroy(void) {
    // Shutting down without a prior initialisation throws std::logic_error inside, which the host
    // sees as status 2.
    return detail::callWithStatus("nolvoGlobalDestroy", [] {
        globalDestroy();
        return kNolvoStatusOk;
    });
}

int nolvoGetVersion(VersionInfo* version) {
    if (version == nullptr) {
        detail::logNullArgument("nolvoGetVersion");
        return kNolvoStatusInvalidArgument;
    }
    return detail::callWithStatus("nolvoGetVersion", [&] {
        getVersion(*version);
        return kNolvoStatusOk;
    });
}

}  // extern "C"
