#pragma once

#include "platform/media/sound.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {

// The sound track of a video, played along with its pictures on a thread of its own, through the
// output the synchronous sounds use (the silent timed one when no sound server answers). At a
// speed other than normal it keeps its pitch, FFmpeg's tempo filter stretching or squeezing it;
// below half speed it stays silent, as sound stretched that far is no longer the recording.
// It tells where it is heard, as the output knows it, so that the pictures can follow it; it
// never leaves out a piece of the track to catch up with them.
class VideoSound {
public:
    using Clock = std::chrono::steady_clock;

    // Null when the file has no sound track that FFmpeg decodes.
    static std::unique_ptr<VideoSound> open(const std::filesystem::path& file,
                                            SoundOutputFactory factory);
    ~VideoSound();
    VideoSound(const VideoSound&) = delete;
    VideoSound& operator=(const VideoSound&) = delete;

    // Whether the track plays at `tempo` times normal speed.
    static bool playsAt(double tempo);

    // Plays from `seconds` into the file at `tempo` times normal speed; a tempo it does not
    // play at stops it.
    void play(double seconds, double tempo);
    // Stops at once; what was queued for the device is dropped.
    void stop();

    // At `at` (the steady clock), the sound of `seconds` into the file is heard; less than where
    // it was asked to play while that is still on its way to the ear. Empty while nothing of the
    // track plays, or the output cannot tell yet. Asked on the program's thread.
    struct Heard {
        Clock::time_point at;
        double seconds = 0;
    };
    std::optional<Heard> heard() const;

    struct State;

private:
    VideoSound(std::unique_ptr<State> state, SoundOutputFactory factory);
    void run();

    struct Command {
        int generation = 0;
        bool play = false;
        double from = 0;
        double tempo = 1;
    };

    std::unique_ptr<State> state_;
    SoundOutputFactory factory_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Command command_;
    bool quit_ = false;
    // Where the track's sound goes for the command being played: the first sample written lies
    // `base` seconds into the file, and the output's seconds are the file's times `tempo`.
    struct Heading {
        int generation = 0;
        double base = 0;
        double tempo = 1;
        SoundOutput* output = nullptr;
    };
    std::optional<Heading> heading_;
    std::thread thread_;

    friend struct VideoSoundRun;
};

} // namespace platform
