/*
 * Tests sndPlaySound from the outside: a test writes a sound file into a temporary machine,
 * installs a factory for the output, makes the call and checks what came of it in the return
 * value, the samples received and the JSON line logged. The SoundTest fixture joins these parts:
 * its recording outputs all write into one Recording, and a Qt message handler collects the log
 * lines. Factory and handler are process-wide, so the fixture takes them back after each test. The
 * Recording lives as long as the test, so a loop that checks it clears it for each case.
 */
#include "platform/media/sound.h"

#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using platform::sndPlaySound;
using platform::SoundOutput;
using testing_support::TempMachine;
using Clock = std::chrono::steady_clock;

// Low byte first, as RIFF wants: 0x1234 is stored as 34 12.
void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
}

void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xffff));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}

// A RIFF WAVE file with a plain PCM header. `claimedBytes` lets the header promise more data
// than the file holds; `after` is a chunk that follows the data.
std::string wavFile(int rate, int channels, int bits, const std::string& data,
                    std::optional<std::uint32_t> claimedBytes = {}, const std::string& after = {}) {
    // The claim goes into both the data size and the RIFF size below, so the two agree with each
    // other even when the file is shorter.
    const std::uint32_t dataBytes = claimedBytes.value_or(static_cast<std::uint32_t>(data.size()));
    // Bytes in one frame: 2 channels of 16 bits give 4, and at 44100 frames a second the byte rate
    // below is 176400.
    const int blockAlign = channels * bits / 8;
    std::string s = "RIFF";
    // The RIFF size leaves out its own 8-byte header. It counts "WAVE" as 4, the fmt header as 8
    // and its body as 16, and the data header as 8, so 2000 data bytes with nothing after them
    // give 2036.
    put32(s, static_cast<std::uint32_t>(4 + 8 + 16 + 8 + dataBytes + after.size()));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, static_cast<std::uint16_t>(channels));
    put32(s, static_cast<std::uint32_t>(rate));
    put32(s, static_cast<std::uint32_t>(rate * blockAlign));
    put16(s, static_cast<std::uint16_t>(blockAlign));
    put16(s, static_cast<std::uint16_t>(bits));
    s += "data";
    put32(s, dataBytes);
    return s + data + after;
}

// The cast keeps the bit pattern, so negative samples come out in two's complement: -2 is 0xFFFE
// and is stored as FE FF.
std::string s16Bytes(const std::vector<std::int16_t>& samples) {
    std::string s;
    for (const std::int16_t v : samples) {
        put16(s, static_cast<std::uint16_t>(v));
    }
    return s;
}

// Samples that differ from frame to frame and channel to channel, over the whole range.
std::vector<std::int16_t> ramp(std::size_t count) {
    std::vector<std::int16_t> v(count);
    for (std::size_t i = 0; i < count; ++i) {
        // 7919 is odd, so it shares no factor with 65536 and no value repeats within 65536
        // samples. The first are -32768, -24849 and -16930, so a lost, doubled or swapped sample
        // shows up in a comparison.
        v[i] = static_cast<std::int16_t>(static_cast<int>((i * 7919) % 65536) - 32768);
    }
    return v;
}

// A 440 Hz tone at about a third of full scale. It is smooth, unlike ramp, so a lossy codec can
// follow it.
std::vector<std::int16_t> sine(std::size_t count, int rate) {
    std::vector<std::int16_t> v(count);
    for (std::size_t i = 0; i < count; ++i) {
        v[i] = static_cast<std::int16_t>(
            std::lround(10000 * std::sin(2 * std::numbers::pi * 440 * i / rate)));
    }
    return v;
}

// What the outputs of a test were given. The default values make `recording = {}` a full reset.
struct Recording {
    int opens = 0;
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
    bool drained = false;
};

// Writes through a reference to the fixture's Recording, because the output itself is handed over
// by the factory and need not exist any more when the test looks at the results.
class RecordingOutput : public SoundOutput {
public:
    RecordingOutput(Recording& r, bool audible) : r_(r), audible_(audible) {}
    bool open(int sampleRate, int channels) override {
        // Counted in the shared recording, so a second open is noticed even if it comes from
        // another output. write() relies on the channel count stored here.
        ++r_.opens;
        r_.sampleRate = sampleRate;
        r_.channels = channels;
        return true;
    }
    void write(const std::int16_t* samples, std::size_t frameCount) override {
        // frameCount counts frames, not samples: 300 stereo frames are 600 values. Appending lets
        // a sound arrive in several pieces.
        r_.samples.insert(r_.samples.end(), samples, samples + frameCount * r_.channels);
    }
    void drain() override { r_.drained = true; }
    bool audible() const override { return audible_; }

private:
    Recording& r_;
    bool audible_;
};

// Stands for a device that is there but cannot take the stream.
class RefusingOutput : public SoundOutput {
public:
    bool open(int, int) override { return false; }
    void write(const std::int16_t*, std::size_t) override { ADD_FAILURE() << "written to"; }
    void drain() override {}
    // Claims to be audible, so a logged "silent" has to come from the refused open and not from
    // this answer.
    bool audible() const override { return true; }
};

// Globals, because Qt takes a plain function as message handler, which cannot capture the fixture.
std::vector<std::string>* soundLines = nullptr;
QtMessageHandler previousHandler = nullptr;

// Keeps the lines of the one category and passes everything else to the handler that was there
// before, so other Qt messages still appear.
void captureSoundLines(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (soundLines != nullptr && context.category != nullptr &&
        std::string(context.category) == "ssnuvok.sound") {
        soundLines->push_back(text.toStdString());
        return;
    }
    previousHandler(type, context, text);
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A message that the filter rules turn off never reaches the handler, so the categories
        // are switched on first.
        QLoggingCategory::setFilterRules("ssnuvok.*=true");
        soundLines = &lines;
        previousHandler = qInstallMessageHandler(captureSoundLines);
    }
    void TearDown() override {
        qInstallMessageHandler(previousHandler);
        // `lines` is destroyed with the fixture, so the global must not go on pointing to it.
        soundLines = nullptr;
        // The factory from record() captures the fixture and has to be dropped before the fixture
        // goes. An empty factory brings back the default output.
        platform::setSoundOutputFactory({});
    }

    // The factory makes a new output each time it is called, all with the same recording. Calling
    // record() again replaces the factory but does not clear what was recorded.
    void record(bool audible = true) {
        platform::setSoundOutputFactory(
            [this, audible] { return std::make_unique<RecordingOutput>(recording, audible); });
    }
    void silent() { platform::setSoundOutputFactory(platform::makeSilentSoundOutput); }

    // The one line logged by the last call, as JSON.
    QJsonObject logged() const {
        EXPECT_FALSE(lines.empty());
        if (lines.empty()) {
            return {};
        }
        // Text that is not a JSON object gives an empty object here, so checks on its values fail
        // without a crash.
        return QJsonDocument::fromJson(QByteArray::fromStdString(lines.back())).object();
    }

    // A 300 ms mono sound at 22050 Hz.
    void writeLongSound(const char* name = "media/long.wav") {
        // 6615 samples at 22050 a second last 0.3 s.
        machine.write(name, wavFile(22050, 1, 16, s16Bytes(sine(6615, 22050))));
    }

    TempMachine machine;
    Recording recording;
    std::vector<std::string> lines;
};

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST_F(SoundTest, DecodedSamplesReachTheOutputExactly) {
    const std::vector<std::int16_t> stereo = ramp(2 * 5000);
    const std::vector<std::int16_t> mono = ramp(1000);
    struct Case {
        const char* name;
        std::string file;
        int rate;
        int channels;
        std::vector<std::int16_t> expected;
    };
    // 8-bit samples are unsigned with 128 as silence and widen as (v - 128) * 256: 0x40 gives
    // -16384, 0xff gives 32512, 0x81 gives 256. Those byte strings need an explicit length, since
    // their first byte is zero and would end a C string. The header that promises too much claims
    // 44100 bytes where 2000 are present, and those 2000 must all arrive.
    const Case cases[] = {
        {"u8 mono",
         wavFile(11025, 1, 8, std::string("\x00\x40\x80\xc0\xff\x80", 6)),
         11025,
         1,
         {-32768, -16384, 0, 16384, 32512, 0}},
        {"u8 stereo",
         wavFile(8000, 2, 8, std::string("\x00\xff\x80\x81", 4)),
         8000,
         2,
         {-32768, 32512, 0, 256}},
        {"s16 stereo over many pieces", wavFile(44100, 2, 16, s16Bytes(stereo)), 44100, 2, stereo},
        {"header promises more than the file holds",
         wavFile(22050, 1, 16, s16Bytes(mono), 22050 * 2), 22050, 1, mono},
        {"a chunk after the data", wavFile(22050, 1, 16, s16Bytes(mono), {}, "LIST\4\0\0\0abcd"),
         22050, 1, mono},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset the samples would pile up from case to case and opens would pass 1.
        recording = {};
        record();
        machine.write("media/case.wav", c.file);
        // The file was written in lower case and is asked for in upper case, so the lookup has to
        // ignore case.
        EXPECT_TRUE(sndPlaySound(machine.machine(), "C:\\MEDIA\\CASE.WAV", 0));
        EXPECT_EQ(recording.opens, 1);
        EXPECT_EQ(recording.sampleRate, c.rate);
        EXPECT_EQ(recording.channels, c.channels);
        EXPECT_EQ(recording.samples, c.expected);
        EXPECT_TRUE(recording.drained);
    }
}

TEST_F(SoundTest, OtherCodecsAndLayoutsPlay) {
    // Four channels mix down to two.
    record();
    machine.write("quad.wav", wavFile(22050, 4, 16, s16Bytes(ramp(4 * 300))));
    EXPECT_TRUE(sndPlaySound(machine.machine(), "C:\\quad.wav", 0));
    EXPECT_EQ(recording.channels, 2);
    // The mix keeps the number of frames: 300 go in and 300 come out, now with two samples each.
    EXPECT_EQ(recording.samples.size(), 2u * 300);

    // The four-channel part has already run at this point, so only the ADPCM part is given up.
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no ffmpeg to encode ADPCM fixtures";
    }
    const std::vector<std::int16_t> source = sine(4000, 22050);
    {
        // The inner block closes the stream, and so flushes it, before ffmpeg reads the file.
        std::ofstream raw(machine.onC("source.raw"), std::ios::binary);
        const std::string bytes = s16Bytes(source);
        raw.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    for (const char* codec : {"adpcm_ms", "adpcm_ima_wav"}) {
        SCOPED_TRACE(codec);
        // += on a path appends without a separator, so this gives adpcm_ms.wav. The codec name
        // serves both as file name and as encoder name.
        const std::string out = (machine.onC(codec) += ".wav").string();
        const std::string command = "ffmpeg -loglevel error -y -f s16le -ar 22050 -ac 1 -i '" +
                                    machine.onC("source.raw").string() + "' -c:a " + codec + " '" +
                                    out + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        recording = {};
        EXPECT_TRUE(sndPlaySound(machine.machine(), std::string("C:\\") + codec + ".wav", 0));
        EXPECT_EQ(recording.sampleRate, 22050);
        EXPECT_EQ(recording.channels, 1);
        // ADPCM is stored in whole blocks, so the last one may bring extra samples. The check also
        // keeps the index below inside the vector.
        ASSERT_GE(recording.samples.size(), source.size());
        // ADPCM is lossy and needs a few samples to adapt; after that it follows closely.
        for (std::size_t i = 100; i < source.size(); ++i) {
            ASSERT_NEAR(recording.samples[i], source[i], 1000) << "at " << i;
        }
    }
}

TEST_F(SoundTest, UnplayableFilesGiveTheDefaultSignal) {
    machine.write("media/notes.wav", "This is a text file, not a sound.\r\n");
    machine.write("media/riff.wav", "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\1\0");
    // A complete header with no data bytes: there is nothing to play, so it counts as unplayable
    // and not as a sound of length zero.
    machine.write("media/silence.wav", wavFile(22050, 1, 16, ""));
    machine.write("media/empty.wav", "");
    // Writing a file inside it makes folder.wav a directory, a name that exists but cannot be read
    // as a file.
    machine.write("media/folder.wav/inside.txt", "");
    const char* paths[] = {
        "C:\\media\\missing.wav",
        "C:\\nowhere\\x.wav",
        "Q:\\x.wav",
        "",
        "C:\\media\\notes.wav",
        "C:\\media\\riff.wav",
        "C:\\media\\silence.wav",
        "C:\\media\\empty.wav",
        "C:\\media\\folder.wav",
        "Z:\\dev\\zero",
    };
    // The signal given for the first path. It is measured once, and each later path has to give
    // exactly the same samples.
    std::optional<std::vector<std::int16_t>> first;
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        recording = {};
        record();
        EXPECT_FALSE(sndPlaySound(machine.machine(), path, 0));
        EXPECT_EQ(logged().value("result").toString(), "default");
        EXPECT_TRUE(recording.drained);
        if (!first) {
            // A short mono sound that starts and ends softly.
            EXPECT_EQ(recording.channels, 1);
            ASSERT_GT(recording.sampleRate, 0);
            // Dividing samples by the rate gives the length only because the sound is mono, as
            // checked above.
            const double ms = 1000.0 * recording.samples.size() / recording.sampleRate;
            EXPECT_GE(ms, 150);
            EXPECT_LE(ms, 200);
            int peak = 0;
            for (const std::int16_t v : recording.samples) {
                peak = std::max(peak, std::abs(int(v)));
            }
            EXPECT_GT(peak, 5000);
            EXPECT_LT(std::abs(int(recording.samples.front())), 500);
            EXPECT_LT(std::abs(int(recording.samples.back())), 500);
            first = recording.samples;
        } else {
            EXPECT_EQ(recording.samples, *first);
        }
    }
}

// The most memory the process has held so far, in megabytes.
long peakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes. It is a high-water mark that never falls, so the
    // difference of two readings shows only growth beyond the earlier peak.
    return usage.ru_maxrss / 1024;
}

TEST_F(SoundTest, NoChunkMakesTheReaderTakeMoreThanTheFileHolds) {
    // Tags that claim two gigabytes in a file of a few bytes: a sound that is there still plays,
    // and the reader holds about what the file holds.
    std::string hugeTags = "LIST";
    put32(hugeTags, 0x7FFFFFF0);
    hugeTags += "INFOINAM";
    put32(hugeTags, 0x7FFFFF00);
    std::string noSound = "RIFF";
    put32(noSound, 56);
    noSound += "WAVEfmt ";
    put32(noSound, 16);
    put16(noSound, 1);
    put16(noSound, 1);
    put32(noSound, 8000);
    put32(noSound, 16000);
    put16(noSound, 2);
    put16(noSound, 16);
    noSound += hugeTags;
    // 36 bytes of header and 20 of tags make 56. Eight zeros fill the file up to 64, which agrees
    // with the RIFF size of 56 plus its own 8-byte header.
    noSound.resize(64, '\0');
    const std::vector<std::int16_t> mono = ramp(500);
    struct Case {
        const char* name;
        std::string file;
        bool played;
    } cases[] = {
        {"tags and no sound, 64 bytes", noSound, false},
        {"tags after the sound", wavFile(8000, 1, 16, s16Bytes(mono), {}, hugeTags), true},
    };
    // Read after the test data is built, so that the difference comes from playing.
    const long before = peakMegabytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recording = {};
        record();
        machine.write("tags.wav", c.file);
        EXPECT_EQ(sndPlaySound(machine.machine(), "C:\\tags.wav", 0), c.played);
        if (c.played) {
            EXPECT_EQ(recording.samples, mono);
        }
    }
    // Leaves room for what decoding needs, yet stays far below the nearly 2048 megabytes that the
    // tags claim.
    EXPECT_LT(peakMegabytes() - before, 256) << "megabytes taken for a file of a few bytes";
}

TEST_F(SoundTest, BlocksForTheSoundsLengthWithoutADevice) {
    writeLongSound();
    struct Case {
        const char* name;
        platform::SoundOutputFactory factory;
    };
    // No server at this address, whatever the machine running the test has.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/ssnuvok-test", 1);
    // The empty factory selects the default output, which is the case that the variable set above
    // is for.
    const Case cases[] = {
        {"silent output", platform::makeSilentSoundOutput},
        {"an output that refuses the stream", [] { return std::make_unique<RefusingOutput>(); }},
        {"the default output with no server", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::setSoundOutputFactory(c.factory);
        const auto start = Clock::now();
        // The file itself is playable, so the call returns true although nothing can be heard.
        EXPECT_TRUE(sndPlaySound(machine.machine(), "C:\\media\\long.wav", 0));
        const long long ms = msSince(start);
        EXPECT_GE(ms, 300);
        // Far below the two seconds a waiting sound server would add, with room for a busy
        // machine.
        EXPECT_LT(ms, 900);
        const QJsonObject line = logged();
        EXPECT_EQ(line.value("result").toString(), "silent");
        EXPECT_GE(line.value("ms").toInt(), 300);
        // The logged time is taken within the call, so it cannot exceed the time measured around
        // it.
        EXPECT_LE(line.value("ms").toInt(), ms);
    }
    ::unsetenv("PULSE_SERVER");
}

TEST_F(SoundTest, WaitHooksRunOnTheCallingThreadAndNothingElseDoes) {
    // QCoreApplication refers to argc and argv for as long as it lives, so they are declared
    // before it. The timer comes after it and is destroyed first.
    int argc = 1;
    char name[] = "sound_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    // A tick needs events to be processed on this thread, so a count above 0 during the sound
    // would mean that the call ran the event loop.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();

    const auto caller = std::this_thread::get_id();
    int calls = 0;
    int ticksDuringSound = 0;
    bool elsewhere = false;
    const int hook = platform::addSoundWaitHook([&] {
        ++calls;
        ticksDuringSound = std::max(ticksDuringSound, ticks);
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    });
    const int removed = platform::addSoundWaitHook([] { ADD_FAILURE() << "removed hook called"; });
    platform::removeSoundWaitHook(removed);

    writeLongSound();
    silent();
    sndPlaySound(machine.machine(), "C:\\media\\long.wav", 0);
    // The hook refers to locals of this test, so it has to be gone before they are.
    platform::removeSoundWaitHook(hook);

    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(ticksDuringSound, 0);
    EXPECT_FALSE(elsewhere);
    EXPECT_GE(calls, 20); // one every 5 ms would be 60
    // The timer was due all along, and fires once the sound is over.
    const QDeadlineTimer deadline(1000);
    // Gives up after a second, so a timer that never fires fails the test instead of hanging it.
    while (ticks == 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_GT(ticks, 0);
}

TEST_F(SoundTest, LogsOneLinePerCall) {
    writeLongSound("sounds/chime.wav");
    struct Case {
        const char* path;
        bool audible;
        const char* result;
        bool returned;
    };
    // The result and the return value are independent. An output that is not audible gives
    // "silent" whether or not the file exists, while the return value still tells the two apart:
    // the third case is false, the fourth true. Trailing blanks do not keep the first file from
    // being found, and the quotes in the third path have to survive JSON escaping.
    const Case cases[] = {
        {"C:\\Sounds\\Chime.WAV  ", true, "played", true},
        {"C:\\Sounds\\none.wav", true, "default", false},
        {"c:\\sounds\\\"chime\".wav", false, "silent", false},
        {"C:\\SOUNDS\\CHIME.WAV", false, "silent", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared for each case, so that the size check below counts the lines of a single call.
        lines.clear();
        record(c.audible);
        EXPECT_EQ(sndPlaySound(machine.machine(), c.path, 0), c.returned);
        ASSERT_EQ(lines.size(), 1u);
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(lines[0]));
        ASSERT_TRUE(doc.isObject()) << lines[0];
        const QJsonObject line = doc.object();
        // QJsonObject returns its keys sorted, so the list is alphabetical; an extra key would
        // fail here too.
        EXPECT_EQ(line.keys(), (QStringList{"ms", "path", "result"}));
        EXPECT_EQ(line.value("path").toString().toStdString(), c.path);
        EXPECT_EQ(line.value("result").toString(), c.result);
        // A missing or non-numeric value becomes -1, which the next check rejects. The floor check
        // then asks for whole milliseconds.
        const double ms = line.value("ms").toDouble(-1);
        EXPECT_GE(ms, 0);
        EXPECT_EQ(ms, std::floor(ms));
    }
}

} // namespace
