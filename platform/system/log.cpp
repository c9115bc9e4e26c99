/*
 * Writes diagnostic lines through one Qt logging category per Category value, and forms the JSON
 * strings that go into them. A line handed to write is dropped unless info messages are on for its
 * category, the same test that enabled offers beforehand.
 */
#include "platform/system/log.h"

#include <QLoggingCategory>

#include <cstdio>

namespace platform::log {
namespace {

// Info messages only: without a rule that turns them on, nothing is written.
Q_LOGGING_CATEGORY(lcMsgBox, "ssnuvok.msgbox", QtWarningMsg)
Q_LOGGING_CATEGORY(lcForm, "ssnuvok.form", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSound, "ssnuvok.sound", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMedia, "ssnuvok.media", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFrames, "ssnuvok.frames", QtWarningMsg)
Q_LOGGING_CATEGORY(lcInput, "ssnuvok.input", QtWarningMsg)

const QLoggingCategory& category(Category c) {
    switch (c) {
    case Category::MsgBox:
        return lcMsgBox();
    case Category::Form:
        return lcForm();
    case Category::Sound:
        return lcSound();
    case Category::Media:
        return lcMedia();
    case Category::Frames:
        return lcFrames();
    case Category::Input:
        return lcInput();
    }
    // Reached only by a value outside the enumeration.
    return lcForm();
}

} // namespace

bool enabled(Category c) {
    return category(c).isInfoEnabled();
}

void write(Category c, const std::string& json) {
    const QLoggingCategory& cat = category(c);
    if (cat.isInfoEnabled()) {
        // Without noquote, Qt would put the line in quotes and escape those inside it, and it
        // would no longer be a JSON object.
        qCInfo(cat).noquote() << QString::fromStdString(json);
    }
}

std::string jsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char ch : text) {
        // Where char is signed, a UTF-8 byte from 0x80 up is negative and would pass the test for
        // control characters below; unsigned, it is copied as it is.
        const auto u = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

} // namespace platform::log
