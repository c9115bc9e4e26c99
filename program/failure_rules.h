#pragma once

#include <functional>

// The program's three ways with a failure. The third, leaving it to the caller, is to do
// nothing: the failure passes on by itself.
namespace ssnuvok {

// Runs a step; a failure in it is shown with ShowErrorText, and the caller goes on.
void ReportFailure(const std::function<void()>& step);

// Runs a step; a failure in it is passed over in silence.
void SkipFailure(const std::function<void()>& step);

} // namespace ssnuvok
