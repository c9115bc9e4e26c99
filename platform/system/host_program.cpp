/*
 * Finds the running program's own file, and runs other programs as child processes, waiting for
 * each to end. A child gets /dev/null as its standard input and inherits the environment and the
 * other standard descriptors.
 */
#include "platform/system/host_program.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

std::filesystem::path ProgramFile() {
    std::error_code ec;
    std::filesystem::path file = std::filesystem::canonical("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : file;
}

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    // argv points into these strings, so the list must be complete before the pointers are taken
    // and must outlive the spawn.
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The program ignores SIGPIPE for its log; the child starts with the signal as usual.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, words[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself; pid names a child only when that is 0.
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    // A handled signal can interrupt the wait with EINTR; giving up then would leave the child
    // unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace platform
