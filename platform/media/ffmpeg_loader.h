#pragma once

// FFmpeg's libraries, opened when media first plays.

namespace platform::detail {

// Makes sure FFmpeg's libraries are there before a reader opens a file, and keeps the decoders'
// complaints about damaged files off the terminal (the program shows its own message). False
// when the libraries cannot be had: the file then counts as one that cannot be played.
bool useFfmpeg();

} // namespace platform::detail

namespace platform {

// Starts opening FFmpeg's libraries in the background, so that the first picture of a run does
// not wait for them; a window that plays nothing (the setup) never pays for them.
void PreloadMedia();

} // namespace platform
