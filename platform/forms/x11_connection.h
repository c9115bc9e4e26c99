#pragma once

// The program's own connection to the X server, which Qt opened; none on Qt's other platforms
// (offscreen in tests) or before the application exists. Platform code only.

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace platform::detail {

inline xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace platform::detail
