#pragma once

#include "platform/media/sound.h"

#include <memory>

namespace platform {

// The sound server's output (PulseAudio, or PipeWire speaking its protocol). Its open() fails
// when no server answers.
std::unique_ptr<SoundOutput> makePulseSoundOutput();

} // namespace platform
