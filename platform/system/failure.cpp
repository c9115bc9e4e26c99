/*
 * Turns failure codes into an exception with a ready text, and system error numbers into those
 * codes.
 */
#include "platform/system/failure.h"

#include <cerrno>
#include <cstdio>

namespace platform {

Failure::Failure(int code) : code_(code) {
    // Formatted once into the object's own array, so what() allocates nothing; the longest int
    // still fits the 32 bytes.
    std::snprintf(what_, sizeof what_, "failure %d", code);
}

int failureCodeForErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return code::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return code::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return code::DiskFull;
    case ENOMEM:
        return code::OutOfMemory;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return code::DeviceUnavailable;
    default:
        return code::PathFileAccessError;
    }
}

} // namespace platform
