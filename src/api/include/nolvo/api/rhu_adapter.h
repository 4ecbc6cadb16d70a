// The process-wide owner of the runtime object (NOLVO::SDK).
//
// Global initialisation asks the adapter to create and initialise a new runtime
// object; global shutdown asks it to finalize and drop it. Sessions ask it
// which rates and durations they may use and take a weak pointer to the
// runtime object, which expires at shutdown.
//
// Ownership: the adapter holds the only strong reference to the runtime
// object; sessions hold weak ones and lock them only for the length of one
// stream or processor operation.
// Threading: no lock of its own. init/destroy/getRhu read and write the runtime
// pointer unsynchronised: the caller serialises initialisation and shutdown
// and creates sessions only while the runtime is held initialised. The
// supported-format queries depend on their argument only.
// Real-time: nothing here is on the per-frame path.
#pragma once

#include <memory>
#include <string>

#include "nolvo/api/nolvo_audio_sdk.h"
#include "nolvo/framework/sdk.h"

namespace Nolvo::AudioSdk {

class IRhuAdapter {
public:
    virtual ~IRhuAdapter() = default;
    virtual void init(const std::wstring& workingDirectory) = 0;
    virtual void destroy() = 0;
    virtual std::weak_ptr<NOLVO::SDK> getRhu() const = 0;
    virtual bool isSupportedSampleRate(SamplingRate rate) const = 0;
    virtual bool isSupportedFrameDuration(FrameDuration duration) const = 0;
};

class RhuAdapter final : public IRhuAdapter {
public:
    // The singleton, created on first use.
    static std::shared_ptr<IRhuAdapter> getInstance();

    RhuAdapter() = default;

    // Throws std::logic_error "RhuAdapter::globalInit: SDK already initialized".
    // When the runtime object fails to initialise, it is dropped and the
    // adapter stays not initialised; the exception passes on.
    void init(const std::wstring& workingDirectory) override;
    // Throws std::logic_error "RhuAdapter::globalDestroy: SDK not initialized".
    void destroy() override;
    std::weak_ptr<NOLVO::SDK> getRhu() const override;
    bool isSupportedSampleRate(SamplingRate rate) const override;
    bool isSupportedFrameDuration(FrameDuration duration) const override;

private:
    std::shared_ptr<NOLVO::SDK> sdk_;
};

}  // namespace Nolvo::AudioSdk
