#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Machine;

// Synchronous sound, as the multimedia library's sndPlaySound with the flags value 0 played it:
// the call returns when the sound has ended. A file that is missing or cannot be decoded plays
// a short built-in signal instead. With no sound server the sound is timed silently, so the
// program behaves the same. While a sound plays no handler or timer of the program runs and
// input waits; only the hooks registered with addSoundWaitHook are called (the media controls
// keep drawing through them).
//
// `dosPath` is a path of the emulated machine; trailing blanks are ignored. The program passes
// no flags but 0, and every call is played as such. Returns true when the file itself was
// played (or timed), false when the default signal took its place. Each call is logged on
// ssnuvok.sound. Call it on the program's thread.
bool sndPlaySound(const Machine& machine, const std::string& dosPath, unsigned flags);

// Where decoded sound goes: 16-bit signed interleaved samples.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Prepares for a stream; false when no device can take it.
    virtual bool open(int sampleRate, int channels) = 0;
    // Blocks until the samples are queued for playing.
    virtual void write(const std::int16_t* samples, std::size_t frameCount) = 0;
    // Blocks until everything written has been heard, then closes the stream.
    virtual void drain() = 0;
    // "played" when it reached a device, "silent" when it was only timed.
    virtual bool audible() const = 0;
    // Drops what has been written and not yet heard; the stream stays open for more.
    virtual void flush() {}

    // Where the stream is heard: at `at` (the steady clock), the sound `seconds` after the first
    // sample written since open() or flush() reaches the ear; negative while that sample is still
    // on its way, at most what was written. Empty while the device has not told. A stream that
    // plays along with pictures keeps time by it; it may be asked on another thread than the
    // one that writes.
    struct Heard {
        std::chrono::steady_clock::time_point at;
        double seconds = 0;
    };
    virtual std::optional<Heard> heard() { return std::nullopt; }
};

// Makes the output for one sound; it is called, and the output used, on the worker thread that
// plays the sound. The default tries the sound server. An output that cannot be made or
// opened is replaced by the silent timed one.
using SoundOutputFactory = std::function<std::unique_ptr<SoundOutput>()>;
void setSoundOutputFactory(SoundOutputFactory factory); // empty restores the default
std::unique_ptr<SoundOutput> makeSilentSoundOutput();   // sleeps for the length written
// The factory in use, taken on the program's thread for a stream that plays on another, and an
// output opened with it as the sounds' own are: the silent timed one when the factory's cannot
// be made or opened. Open it on the thread that will use it.
SoundOutputFactory soundOutputFactory();
std::unique_ptr<SoundOutput> openSoundOutput(const SoundOutputFactory& factory, int sampleRate,
                                             int channels);

// In display mode a host runs one process per monitor of a display, each drawing the same content:
// the first to claim the display's sound (a lock in the user's run-time folder, named after the
// display) plays it, the others time their sounds silently, so that every sound is heard once.
// Returns whether this process claimed it; the claim lasts until the process ends. Logged on
// ssnuvok.sound.
bool ClaimDisplaySound();

// Called about every 5 ms, on the program's thread, while a synchronous sound plays. Add and
// remove them on the program's thread; a hook may remove itself.
int addSoundWaitHook(std::function<void()> hook);
void removeSoundWaitHook(int id);

} // namespace platform
