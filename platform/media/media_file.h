#pragma once

#include "platform/dos/machine.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The media file a control is told to open, found on the machine. A missing file, folder or
// disk fails with its own code (53, 76, 68); a name that leads to something that is no file (a
// folder, say) fails as a file of the wrong kind (321).
ResolvedPath resolveMediaFile(const Machine& machine, const std::string& dosPath);

// The whole of that file, up to `maxBytes`. What cannot be read as a regular file (a FIFO, a
// device, a file that cannot be read) fails with 321, a file that has gone with 53, one beyond
// the bound with 7 when `tooLargeIsOutOfMemory` and with 321 otherwise.
std::vector<std::uint8_t> readMediaFile(const Machine& machine, const std::string& dosPath,
                                        std::size_t maxBytes, bool tooLargeIsOutOfMemory,
                                        std::string* dos = nullptr);

// The first `count` bytes of that file (all of it when it is shorter), so that a reader can
// refuse a file from its header before the whole is read. Fails as readMediaFile does.
std::vector<std::uint8_t> readMediaFileStart(const Machine& machine, const std::string& dosPath,
                                             std::size_t count, std::string* dos = nullptr);

} // namespace platform
