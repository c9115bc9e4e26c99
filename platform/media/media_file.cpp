/*
 * Turns a DOS path into the bytes of a host file, narrowing failures to the few codes a media
 * control reports. Both readers resolve the path through resolveMediaFile, hand back the resolved
 * DOS name if asked, then read and copy the bytes into a vector. Each step rethrows the failures
 * it expects and replaces other Failure codes with InvalidPictureOrAnimation; exceptions of other
 * types pass through.
 */
#include "platform/media/media_file.h"

#include "platform/dos/file_replace.h"
#include "platform/system/failure.h"

namespace platform {

ResolvedPath resolveMediaFile(const Machine& machine, const std::string& dosPath) {
    try {
        return machine.resolve(dosPath, PathUse::ExistingFile);
    } catch (const Failure& failure) {
        if (failure.code() == code::FileNotFound || failure.code() == code::PathNotFound ||
            failure.code() == code::DeviceUnavailable) {
            throw;
        }
        throw Failure(code::InvalidPictureOrAnimation);
    }
}

std::vector<std::uint8_t> readMediaFile(const Machine& machine, const std::string& dosPath,
                                        std::size_t maxBytes, bool tooLargeIsOutOfMemory,
                                        std::string* dos) {
    const ResolvedPath resolved = resolveMediaFile(machine, dosPath);
    // Filled in before the read, so a caller that catches a read failure still has the resolved
    // name to log.
    if (dos) {
        *dos = resolved.dos;
    }
    std::string bytes;
    try {
        bytes = readWholeFile(resolved.host, maxBytes);
    } catch (const Failure& failure) {
        // A path or device failure that arises only now, after the path resolved, becomes
        // InvalidPictureOrAnimation too.
        if (failure.code() == code::FileNotFound ||
            (tooLargeIsOutOfMemory && failure.code() == code::OutOfMemory)) {
            throw;
        }
        throw Failure(code::InvalidPictureOrAnimation);
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> readMediaFileStart(const Machine& machine, const std::string& dosPath,
                                             std::size_t count, std::string* dos) {
    const ResolvedPath resolved = resolveMediaFile(machine, dosPath);
    if (dos) {
        *dos = resolved.dos;
    }
    std::string bytes;
    try {
        bytes = RegularFile(resolved.host).readStart(count);
    } catch (const Failure& failure) {
        if (failure.code() == code::FileNotFound) {
            throw;
        }
        throw Failure(code::InvalidPictureOrAnimation);
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

} // namespace platform
