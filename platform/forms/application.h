#pragma once

#include <memory>
#include <string>

namespace platform {

class Machine;

// The program's run time: one per process, made first thing in main and living until the end.
// Windows, timers, message boxes and the pointer need it.
class Application {
public:
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Why no window can be shown in this session (no X display to connect to, as in a Wayland
// session without XWayland), or empty when one can.
// Checked before the run time starts, which would otherwise abort the process.
std::string MissingDisplay();

// In display mode (setDisplayHost), finds the host's window once the run time has started.
// Returns why it cannot be drawn into, or "" when it can.
std::string AttachDisplayHost();

// While one made with `on` lives, the X server's own screen saver is off, and one that shows
// already ends, so that the server does not blank the screen over a run; its settings are put
// back as they were when it goes, also when SIGTERM, SIGINT or SIGHUP ends the program meanwhile.
// Monitor power saving (DPMS) stays the server's.
class ServerSaverOff {
public:
    struct Impl;
    explicit ServerSaverOff(bool on);
    ~ServerSaverOff();
    ServerSaverOff(const ServerSaverOff&) = delete;
    ServerSaverOff& operator=(const ServerSaverOff&) = delete;

private:
    std::unique_ptr<Impl> impl_;
};

// The command line as the program got it, without the program's name: the arguments joined by
// one blank ("/s", "/c", "" when there are none).
std::string CommandLine();

// Tells whether another instance of the program runs on the same machine (prefix). The first
// instance holds the claim until this object goes; a crashed instance leaves no claim behind.
// The run of a guard is no other instance: its guard holds the claim for it.
class InstanceClaim {
public:
    explicit InstanceClaim(const Machine& machine);
    ~InstanceClaim();
    InstanceClaim(const InstanceClaim&) = delete;
    InstanceClaim& operator=(const InstanceClaim&) = delete;

    bool PrevInstance() const { return prevInstance_; }

    // Whether the claim goes on in a program that this process becomes (the guard of a protected
    // run): its descriptor is then kept open across exec.
    void keepAcrossExec(bool keep);

private:
    int fd_ = -1;
    bool prevInstance_ = false;
};

// The folder the program was started from on the emulated machine: "C:\WINDOWS". Fails with 68
// when drive C: is not ready and with 76 when the folder is missing.
std::string ProgramDirectory(const Machine& machine);

} // namespace platform
