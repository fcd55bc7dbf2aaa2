// The Linux sound stand-in behind Backend::create_sound (see platform/platform.h).
#pragma once

#include "platform/platform.h"

namespace veld::platform::linux_sound {

// DirectSoundCreate: a device over SDL audio, or in capture mode over a file.
Result create_sound(SoundDevice** device);

}  // namespace veld::platform::linux_sound
