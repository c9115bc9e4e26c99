#pragma once

// The channel between the guard of a protected run and the run it guards: a socket pair, one
// datagram a message, in plain text. Platform code only; no toolkit.
//
//   run -> guard   "hello BASE MASK"  the run's display connection makes its resources in this
//                                     range: its windows stand above the guard's covers
//                  "input WINDOW"     keys and pointer go to this window of the run now
//                  "unlocked"         the right password was given
//   guard -> run   "held" / "not held"  whether the guard's grabs are taken

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::lock {

// The environment that tells a run that it is guarded: the channel's descriptor, and the mode.
inline constexpr const char* GuardVariable = "SSNUVOK_GUARD";
inline constexpr const char* GuardModeVariable = "SSNUVOK_GUARD_MODE";
// The mode of a run that plays nothing and shows the prompt on a key.
inline constexpr const char* BlankMode = "blank";

struct Message {
    enum class Kind { Hello, Input, Unlocked, Held, NotHeld };
    Kind kind = Kind::Unlocked;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

std::string encode(const Message& message);
// Nothing for a text that is no message.
std::optional<Message> decode(std::string_view text);

// Sends one message; false when the other side has gone.
bool send(int fd, const Message& message);

// What a look at the channel found: a message, nothing yet, or the other side gone.
struct Received {
    std::optional<Message> message;
    bool closed = false;
};
// Reads one message without waiting. Texts that are no message are passed over.
Received receive(int fd);

} // namespace platform::lock
