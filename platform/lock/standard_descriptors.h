#pragma once

namespace platform::lock {

// Opens /dev/null on whichever of descriptors 0 to 2 a launcher closed (xautolock closes standard
// output and error), so that nothing opened later takes their place and receives what is
// written to standard error.
void openStandardDescriptors();

} // namespace platform::lock
