/*
 * Runs the ffmpeg command-line tool as a child process, to encode test videos and to ask which
 * encoders it has. Videos are first spelled out as raw picture and sound files beside the target,
 * which the tool reads as inputs. Both uses go through one function that waits for the child to
 * end, so temporary files can be read or removed as soon as it returns.
 */
#include "tests/support/ffmpeg_tool.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace testing_support {
namespace {

// Runs the tool with these arguments, its output to `output` (or nowhere); true on success.
bool runTool(const std::vector<std::string>& arguments, const fs::path& output = {}) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // child is started.
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string out = output.empty() ? std::string("/dev/null") : output.string();
    // Only input and output are redirected; the tool's messages still reach this process's
    // standard error.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // Looks the tool up on the PATH and returns an error number instead of setting errno.
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "ffmpeg could not be started\n");
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    // A child ended by a signal counts as a failure, like a nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

fixtures::Rgb quadrantColour(const std::array<fixtures::Rgb, 4>& picture, int width, int height,
                             int x, int y) {
    // The lower half adds 2 and the right half 1: in 64 x 48, the point (40, 10) gives 1, the top
    // right. With an odd size the middle column or row belongs to the right or lower half.
    return picture[std::size_t((y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0))];
}

bool writeAviWithTool(const ToolVideo& video, const fs::path& file) {
    const fs::path pictures = fs::path(file).concat(".rgb");
    const fs::path sound = fs::path(file).concat(".pcm");
    {
        // The block closes the stream, so that all pixels are on disk before the tool opens the
        // file.
        std::ofstream out(pictures, std::ios::binary);
        for (const auto& picture : video.pictures) {
            for (int y = 0; y < video.height; ++y) {
                for (int x = 0; x < video.width; ++x) {
                    const fixtures::Rgb c =
                        quadrantColour(picture, video.width, video.height, x, y);
                    out.write(reinterpret_cast<const char*>(c.data()), 3);
                }
            }
        }
    }
    // Raw pixels carry no header, so format, size and rate have to stand before the -i they
    // describe.
    std::vector<std::string> args = {"-y",
                                     "-loglevel",
                                     "error",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "rgb24",
                                     "-s",
                                     std::to_string(video.width) + "x" +
                                         std::to_string(video.height),
                                     "-r",
                                     std::to_string(video.rate),
                                     "-i",
                                     pictures.string()};
    if (!video.sound.empty()) {
        std::ofstream out(sound, std::ios::binary);
        out.write(reinterpret_cast<const char*>(video.sound.data()),
                  std::streamsize(video.sound.size() * sizeof(std::int16_t)));
        args.insert(args.end(), {"-f", "s16le", "-ar", std::to_string(video.soundRate), "-ac", "1",
                                 "-i", sound.string(), "-c:a", "pcm_s16le"});
    }
    // These follow the last input, which makes them apply to the output file.
    args.insert(args.end(), video.videoOptions.begin(), video.videoOptions.end());
    args.insert(args.end(), {"-f", "avi", file.string()});
    const bool ok = runTool(args);
    // With an error code the removal does not throw, and a sound file that was never written does
    // no harm.
    std::error_code ec;
    fs::remove(pictures, ec);
    fs::remove(sound, ec);
    return ok;
}

bool toolHasEncoder(const std::string& name) {
    // The tool is asked once, on the first call, and the answer kept for the whole run. If no
    // temporary file can be made the list stays empty and no encoder is ever found.
    static const std::string list = [] {
        char pattern[] = "/tmp/ssnuvok-encoders-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) {
            return std::string();
        }
        // Only the unique name is needed; the child opens the file again by its path.
        close(fd);
        runTool({"-encoders"}, pattern);
        std::ifstream in(pattern);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(pattern);
        return all;
    }();
    // " V....D msvideo1             Microsoft Video-1"
    return list.find(" " + name + " ") != std::string::npos;
}

} // namespace testing_support
