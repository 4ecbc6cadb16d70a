// The object behind one session handle of the C interface.
//
// Nc<T>::create validates the session's format against the adapter, builds
// the NcSession with its stream and processor, and starts it. Destroying the
// Nc stops and destroys the session (processor and stream); failures there are
// logged on the C-interface logger, never thrown. After a global shutdown the
// session's runtime is gone: processing then fails with std::logic_error and
// destruction only logs.
//
// Ownership: the C interface's registry holds the shared pointer whose object
// address is the handle. Threading: one thread at a time per session.
// Real-time: process() is the per-frame path (see NcSession).
#pragma once

#include <cstddef>
#include <memory>

#include "nolvo/api/nc_session.h"

namespace Nolvo::AudioSdk {

template <typename T>
class Nc {
public:
    static std::shared_ptr<Nc> create(const NcSessionConfig& config);

    virtual ~Nc();
    Nc(const Nc&) = delete;
    Nc& operator=(const Nc&) = delete;

    void process(const T* input, size_t inputLength, T* output, size_t outputLength, float level,
                 PerFrameStats* stats);
    void getSessionStats(SessionStats* stats) const;

private:
    struct PrivateTag {};

public:
    explicit Nc(PrivateTag) {}

private:
    std::shared_ptr<NcSession<T>> session_;
};

extern template class Nc<short>;
extern template class Nc<float>;

}  // namespace Nolvo::AudioSdk
