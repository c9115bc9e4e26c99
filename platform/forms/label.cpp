// The label's sizing, back style and font properties. Its caption and alignment live with the
// other small controls.
#include "platform/forms/label.h"

#include "platform/forms/control_impl.h"
#include "platform/forms/font_fallback.h"
#include "platform/system/failure.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

QLabel* labelWidget(Label& label) {
    return static_cast<QLabel*>(label.impl().widget.data());
}

// Keeps an automatically sized label fitted when its container changes size. Found again by its
// name: without a meta-object of its own, a search by type would take any child for it.
constexpr const char* containerWatchName = "ssnuvok-container-watch";

class ContainerWatch : public QObject {
public:
    ContainerWatch(QLabel* label, std::function<void()> refit)
        : QObject(label), refit_(std::move(refit)) {
        setObjectName(containerWatchName);
        if (QWidget* parent = label->parentWidget()) {
            parent->installEventFilter(this);
        }
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            refit_();
        }
        return false;
    }

private:
    std::function<void()> refit_;
};

} // namespace

struct LabelSizing {
    static void watch(Label& label) {
        QLabel* w = labelWidget(label);
        if (!w->findChild<QObject*>(containerWatchName, Qt::FindDirectChildrenOnly)) {
            new ContainerWatch(w, [&label] { label.fitToText(); });
        }
    }
};

void Label::setAutoSize(bool on) {
    autoSize_ = on;
    if (on) {
        LabelSizing::watch(*this);
    }
    fitToText();
}

void Label::setWordWrap(bool on) {
    wordWrap_ = on;
    labelWidget(*this)->setWordWrap(on);
    fitToText();
}

void Label::setBackStyle(BackStyle style) {
    QLabel* w = labelWidget(*this);
    w->setAutoFillBackground(style == BackStyle::Opaque);
    w->update();
}

void Label::setPointerPassesThrough(bool on) {
    labelWidget(*this)->setAttribute(Qt::WA_TransparentForMouseEvents, on);
}

void Label::setFontName(const std::string& name) {
    if (name.find_first_not_of(' ') == std::string::npos) {
        throw Failure(code::InvalidPropertyValue);
    }
    font_.name = name;
    applyFont();
}

void Label::setFontSize(float points) {
    if (!(points > 0 && points <= 2048)) {
        throw Failure(code::InvalidPropertyValue);
    }
    font_.size = points;
    applyFont();
}

void Label::setFontBold(bool on) {
    font_.bold = on;
    applyFont();
}

void Label::setFontItalic(bool on) {
    font_.italic = on;
    applyFont();
}

void Label::setForeColorNumber(double number) {
    if (!(number >= 0 && number <= 0xFFFFFF)) {
        throw Failure(code::InvalidPropertyValue);
    }
    const auto n = static_cast<std::uint32_t>(std::lround(number));
    setForeColor(Color::rgb(std::uint8_t(n & 0xFF), std::uint8_t((n >> 8) & 0xFF),
                            std::uint8_t((n >> 16) & 0xFF)));
}

void Label::applyFont() {
    QFont f = fallbackFont(QString::fromStdString(font_.name));
    f.setPointSizeF(font_.size);
    f.setBold(font_.bold);
    f.setItalic(font_.italic);
    f.setUnderline(font_.underline);
    labelWidget(*this)->setFont(f);
    fitToText();
}

void Label::fitToText() {
    if (!autoSize_) {
        return;
    }
    QLabel* w = labelWidget(*this);
    const QFontMetrics metrics(w->font());
    const QString text = w->text();
    // The widest line as it stands, then wrapped within the container when it is wider.
    const QRect natural = metrics.boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                               Qt::AlignLeft | Qt::AlignTop, text);
    int width = natural.width() + 2 * w->margin() + 2;
    int height = natural.height() + 2 * w->margin();
    if (wordWrap_) {
        const QWidget* container = w->parentWidget();
        const int room = container ? std::max(1, container->width()) : width;
        if (width > room) {
            width = room;
            height = metrics
                         .boundingRect(QRect(0, 0, width - 2 * w->margin(), QWIDGETSIZE_MAX),
                                       Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text)
                         .height() +
                     2 * w->margin();
        }
    }
    if (text.isEmpty()) {
        height = metrics.height();
        width = 0;
    }
    w->resize(std::max(0, width), std::max(0, height));
}

} // namespace platform
