// The runtime's C interface as the filter layer calls it.
#pragma once

#include <nolvo/api/nolvo_audio_sdk_c.h>
