// libFuzzer target: the metafile player reads and plays any bytes into a small picture, never
// reading outside them, looping or allocating without bound.
#include "platform/media/wmf_player.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto metafile = platform::Metafile::read(std::vector<std::uint8_t>(data, data + size));
    if (!metafile) {
        return 0;
    }
    // The natural size is bounded; the fuzzer plays into a smaller picture to keep its pace.
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    metafile->play(painter, image.rect());
    return 0;
}
