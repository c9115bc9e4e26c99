#pragma once

#include <exception>

namespace platform {

// The numeric failure codes the program raises, reports or tests.
namespace code {
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int DivisionByZero = 11;
inline constexpr int TypeMismatch = 13;
inline constexpr int FileNotFound = 53;
inline constexpr int DiskFull = 61;
inline constexpr int InputPastEndOfFile = 62;
inline constexpr int DeviceUnavailable = 68;
inline constexpr int PermissionDenied = 70;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
inline constexpr int InvalidPictureOrAnimation = 321;
inline constexpr int InvalidPropertyValue = 380;
// The media devices' failures: 30000 plus the error number of the media control interface.
inline constexpr int MediaDeviceNotOpen = 30263;
inline constexpr int MediaFunctionNotSupported = 30274;
} // namespace code

// The one exception type that crosses the platform boundary: a failure with its code.
class Failure : public std::exception {
public:
    explicit Failure(int code);
    int code() const noexcept { return code_; }
    const char* what() const noexcept override { return what_; }

private:
    int code_;
    char what_[32];
};

// The failure code for a system error number (errno) met while opening, reading or writing a file.
int failureCodeForErrno(int err);

} // namespace platform
