/*
 * Runs single steps so that a platform failure or a lack of memory does not leave them, but is
 * shown or dropped; exceptions of other types still reach the caller.
 */
#include "program/failure_rules.h"

#include "program/shared_routines.h"

#include "platform/system/failure.h"

#include <new>

namespace ssnuvok {

void ReportFailure(const std::function<void()>& step) {
    int code = 0;
    try {
        step();
        return;
    } catch (const platform::Failure& failure) {
        code = failure.code();
    } catch (const std::bad_alloc&) {
        code = platform::code::OutOfMemory;
    }
    ShowErrorText(code);
}

void SkipFailure(const std::function<void()>& step) {
    try {
        step();
    } catch (const platform::Failure&) {
    } catch (const std::bad_alloc&) {
    }
}

} // namespace ssnuvok
