// libFuzzer target: BMP files through the image reader, and the same bytes as a metafile's
// device-independent bitmap.
#include "platform/media/dib.h"

#include <QGuiApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)platform::readBmp(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (size > 14) {
        (void)platform::decodeDib(data + 14, size - 14, data[0] & 1, {Qt::red, Qt::blue});
    }
    return 0;
}
