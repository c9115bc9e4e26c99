/*
 * Turns messages into short texts and back, and moves them over a socket, one text a datagram.
 * send() writes what encode() makes, and receive() runs what arrives through decode() until it
 * finds a message or the queue is empty. Nothing is kept between calls, so a change to a text must
 * be made in encode() and decode() together.
 */
#include "platform/lock/guard_link.h"

#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

namespace platform::lock {
namespace {

// The whole text must be a number that fits 32 bits: "", "12x" and "4294967296" give false. out
// may be written even then ("12x" leaves 12), so decode() drops its message on false.
bool number(std::string_view text, std::uint32_t& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

std::string encode(const Message& message) {
    switch (message.kind) {
    case Message::Kind::Hello:
        return "hello " + std::to_string(message.first) + ' ' + std::to_string(message.second);
    case Message::Kind::Input:
        return "input " + std::to_string(message.first);
    case Message::Kind::Unlocked:
        return "unlocked";
    case Message::Kind::Held:
        return "held";
    case Message::Kind::NotHeld:
        return "not held";
    }
    return {};
}

std::optional<Message> decode(std::string_view text) {
    if (text == "unlocked") {
        return Message{Message::Kind::Unlocked};
    }
    if (text == "held") {
        return Message{Message::Kind::Held};
    }
    if (text == "not held") {
        return Message{Message::Kind::NotHeld};
    }
    Message m;
    if (text.starts_with("input ")) {
        m.kind = Message::Kind::Input;
        if (number(text.substr(6), m.first)) {
            return m;
        }
    } else if (text.starts_with("hello ")) {
        m.kind = Message::Kind::Hello;
        const std::string_view rest = text.substr(6);
        const auto blank = rest.find(' ');
        if (blank != std::string_view::npos && number(rest.substr(0, blank), m.first) &&
            number(rest.substr(blank + 1), m.second)) {
            return m;
        }
    }
    return std::nullopt;
}

bool send(int fd, const Message& message) {
    const std::string text = encode(message);
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an error here; without it SIGPIPE could end the
        // process.
        if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) >= 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

Received receive(int fd) {
    for (;;) {
        // The longest message, "hello " with two ten-digit numbers and a blank between them, takes
        // 27 bytes.
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            if (auto m = decode(std::string_view(buffer, std::size_t(n)))) {
                return {m, false};
            }
            continue;
        }
        if (n == 0) {
            return {std::nullopt, true};
        }
        if (errno == EINTR) {
            continue;
        }
        // An empty queue is not an end; other errors count as the other side gone.
        return {std::nullopt, errno != EAGAIN && errno != EWOULDBLOCK};
    }
}

} // namespace platform::lock
