/*
 * Probes the three standard descriptors in ascending order, so lower gaps are filled first, and
 * plugs gaps with /dev/null.
 */
#include "platform/lock/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform::lock {

void openStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() takes the lowest free descriptor: this one.
            const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            // They differ when a lower gap stayed open: if opening for 0 failed, the open for 1
            // can return 0, which is then moved to 1.
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }
}

} // namespace platform::lock
