// The functions behind the global C functions: fetch the process-wide logger
// and adapter, then forward.
#include "nolvo/api/nolvo_audio_sdk.h"

#include "nolvo/api/rhu_adapter.h"

namespace Nolvo::AudioSdk {

void globalInit(const std::wstring& workingDirectory, const LogCallback& callback, LogLevel level) {
    globalInitImpl(workingDirectory, RhuAdapter::getInstance(), getLogger(), callback, level);
}

void globalDestroy() { globalDestroyImpl(RhuAdapter::getInstance()); }

void getVersion(VersionInfo& version) { getVersionImpl(version); }

}  // namespace Nolvo::AudioSdk
