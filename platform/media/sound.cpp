#include "platform/media/sound.h"

#include "platform/forms/display_host.h"
#include "platform/forms/screen_lock.h"

#include "platform/dos/machine.h"
#include "platform/media/sound_decode.h"
#include "platform/media/sound_pulse.h"
#include "platform/system/log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <numbers>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Often enough for a media control to present its frames on time.
constexpr auto hookInterval = std::chrono::milliseconds(5);

struct Samples {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> data;
};

// Played in place of a file that cannot be played: two falling tones, each rising over a few
// milliseconds and fading out, so that neither starts or stops with a click.
const Samples& defaultSignal() {
    static const Samples signal = [] {
        struct Tone {
            double hz;
            double start;
            double length;
        };
        constexpr int rate = 22050;
        constexpr double total = 0.18;
        constexpr Tone tones[] = {{1318.5, 0.0, 0.08}, {1046.5, 0.08, 0.10}};
        constexpr double attack = 0.004;
        constexpr double release = 0.015;
        constexpr double decay = 0.06;
        constexpr double amplitude = 0.35 * 32767;

        Samples s{rate, 1, std::vector<std::int16_t>(static_cast<std::size_t>(total * rate))};
        for (std::size_t i = 0; i < s.data.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            double v = 0;
            for (const Tone& tone : tones) {
                const double local = t - tone.start;
                if (local < 0 || local >= tone.length) {
                    continue;
                }
                const double envelope = std::min(1.0, local / attack) *
                                        std::min(1.0, (tone.length - local) / release) *
                                        std::exp(-local / decay);
                v += envelope * std::sin(2 * std::numbers::pi * tone.hz * local);
            }
            s.data[i] = static_cast<std::int16_t>(std::lround(v * amplitude));
        }
        return s;
    }();
    return signal;
}

SoundOutputFactory& outputFactory() {
    static SoundOutputFactory factory;
    return factory;
}

std::vector<std::pair<int, std::function<void()>>>& waitHooks() {
    static std::vector<std::pair<int, std::function<void()>>> hooks;
    return hooks;
}

// An output that cannot be made or opened leaves the silent one, so the sound still takes
// its time.
std::unique_ptr<SoundOutput> openOutput(const SoundOutputFactory& factory, int sampleRate,
                                        int channels) {
    std::unique_ptr<SoundOutput> output;
    try {
        output = factory ? factory() : makePulseSoundOutput();
        if (output && !output->open(sampleRate, channels)) {
            output.reset();
        }
    } catch (...) {
        output.reset();
    }
    if (!output) {
        output = makeSilentSoundOutput();
        output->open(sampleRate, channels);
    }
    return output;
}

struct Outcome {
    bool fromFile = false;
    bool audible = false;
};

// The worker's part: decoding and output, which may block for the whole sound.
Outcome play(const std::optional<std::filesystem::path>& file,
             const SoundOutputFactory& factory) noexcept {
    Outcome outcome;
    try {
        std::unique_ptr<WavDecoder> decoder;
        std::vector<std::int16_t> piece;
        if (file) {
            decoder = WavDecoder::open(*file);
        }
        outcome.fromFile = decoder && decoder->read(piece);
        if (!outcome.fromFile) {
            decoder.reset();
        }
        const Samples& signal = defaultSignal();
        const int sampleRate = outcome.fromFile ? decoder->sampleRate() : signal.sampleRate;
        const int channels = outcome.fromFile ? decoder->channels() : signal.channels;

        const std::unique_ptr<SoundOutput> output = openOutput(factory, sampleRate, channels);
        outcome.audible = output->audible();
        if (outcome.fromFile) {
            do {
                output->write(piece.data(), piece.size() / static_cast<std::size_t>(channels));
            } while (decoder->read(piece));
        } else {
            output->write(signal.data.data(), signal.data.size());
        }
        output->drain();
    } catch (...) {
        // Whatever went wrong, the sound is over and the program goes on.
    }
    return outcome;
}

void callWaitHooks() {
    auto& hooks = waitHooks();
    // By index, with a copy of each hook: a hook may remove itself or another one.
    for (std::size_t i = 0; i < hooks.size(); ++i) {
        try {
            const std::function<void()> hook = hooks[i].second;
            hook();
        } catch (...) {
            // A control that fails to draw one frame must not end the sound early.
        }
    }
    detail::refreshHost();
    detail::keepLock();
}

// Runs the work on a worker thread while this thread only calls the wait hooks: no event is
// processed, so no handler or timer runs and input waits until the sound has ended.
Outcome waitFor(const std::function<Outcome()>& work) {
    std::promise<Outcome> promise;
    std::future<Outcome> done = promise.get_future();
    std::thread worker;
    try {
        worker = std::thread([&] { promise.set_value(work()); });
    } catch (const std::system_error&) {
        // No thread to be had: the sound still plays, only without the hooks.
        return work();
    }
    auto next = Clock::now() + hookInterval;
    while (done.wait_until(next) != std::future_status::ready) {
        callWaitHooks();
        next = std::max(next + hookInterval, Clock::now());
    }
    worker.join();
    return done.get();
}

} // namespace

bool sndPlaySound(const Machine& machine, const std::string& dosPath, unsigned /*flags*/) {
    const auto started = Clock::now();
    Outcome outcome;
    try {
        std::optional<std::filesystem::path> file;
        try {
            file = machine.resolve(dosPath, PathUse::ExistingFile).host;
        } catch (...) {
            // Any path that leads to no file plays the default signal.
        }
        const SoundOutputFactory factory = outputFactory();
        outcome = waitFor([&] { return play(file, factory); });

        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        const char* result = !outcome.audible ? "silent" : outcome.fromFile ? "played" : "default";
        log::write(log::Category::Sound, "{\"path\":" + log::jsonString(dosPath) +
                                             ",\"result\":\"" + result +
                                             "\",\"ms\":" + std::to_string(ms) + "}");
    } catch (...) {
        // Out of memory while logging, at worst; the sound has been played.
    }
    return outcome.fromFile;
}

namespace {

// The display a host's processes share, whichever screen of it they draw on: ":1" of ":1.0".
std::string displayName() {
    std::string name = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    const auto colon = name.rfind(':');
    if (const auto dot = name.find('.', colon == std::string::npos ? 0 : colon);
        dot != std::string::npos) {
        name.erase(dot);
    }
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

// The user's own run-time folder; without one, a folder of the user's own in /tmp.
std::string runtimeFolder() {
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) {
        return dir;
    }
    const std::string dir = "/tmp/ssnuvok-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return {};
    }
    return dir;
}

} // namespace

bool ClaimDisplaySound() {
    bool claimed = true;
    const std::string folder = runtimeFolder();
    if (!folder.empty()) {
        const std::string path = folder + "/ssnuvok-sound-" + displayName() + ".lock";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Kept open to the end: the kernel lets go of the claim when the process ends.
        claimed = fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0 && !claimed) {
            ::close(fd);
        }
    }
    if (!claimed) {
        setSoundOutputFactory([] { return makeSilentSoundOutput(); });
    }
    log::write(log::Category::Sound, std::string("{\"event\":\"claim\",\"claimed\":") +
                                         (claimed ? "true" : "false") + "}");
    return claimed;
}

SoundOutputFactory soundOutputFactory() {
    return outputFactory();
}

std::unique_ptr<SoundOutput> openSoundOutput(const SoundOutputFactory& factory, int sampleRate,
                                             int channels) {
    return openOutput(factory, sampleRate, channels);
}

void setSoundOutputFactory(SoundOutputFactory factory) {
    outputFactory() = std::move(factory);
}

int addSoundWaitHook(std::function<void()> hook) {
    static int lastId = 0;
    waitHooks().emplace_back(++lastId, std::move(hook));
    return lastId;
}

void removeSoundWaitHook(int id) {
    auto& hooks = waitHooks();
    std::erase_if(hooks, [id](const auto& entry) { return entry.first == id; });
}

} // namespace platform
