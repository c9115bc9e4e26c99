#include "platform/forms/label.h"

#include "platform/forms/control_impl.h"
#include "platform/forms/font_fallback.h"
#include "platform/system/failure.h"
#include "platform/system/log.h"
#include "platform/system/runtime_internal.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

class ClickableLabel : public QLabel {
public:
    std::function<void()> clicked;
    std::function<void()> doubleClicked;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QLabel::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton && doubleClicked) {
            doubleClicked();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            clicked) {
            clicked();
        }
    }
};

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

Label::Label(ControlParent parent, const Rect& twips, const std::string& caption)
    : Control(parent, twips, std::make_unique<Impl>(new ClickableLabel)) {
    auto* label = widgetOf<ClickableLabel>(*this);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->clicked = [this] {
        if (onClick) {
            detail::dispatch(onClick);
        }
    };
    label->doubleClicked = [this] {
        if (onDblClick) {
            detail::dispatch(onDblClick);
        }
    };
    setCaption(caption);
}

void Label::setBorderStyle(BorderStyle style) {
    auto* label = widgetOf<QLabel>(*this);
    label->setFrameStyle(style == BorderStyle::None ? QFrame::NoFrame
                                                    : QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
}

void Label::setBuddy(Control& control) {
    widgetOf<QLabel>(*this)->setBuddy(control.impl().widget);
}

std::string Label::Caption() const {
    return widgetOf<QLabel>(*this)->text().toStdString();
}
void Label::setCaption(const std::string& caption) {
    widgetOf<QLabel>(*this)->setText(QString::fromStdString(caption));
    fitToText();
    if (form().IsLoaded()) {
        log::write(log::Category::Form,
                   "{\"event\":\"label\",\"form\":" + log::jsonString(form().Name()) +
                       ",\"text\":" + log::jsonString(caption) + "}");
    }
}

void Label::setAlignment(Alignment alignment) {
    const Qt::Alignment horizontal = alignment == Alignment::Center         ? Qt::AlignHCenter
                                     : alignment == Alignment::RightJustify ? Qt::AlignRight
                                                                            : Qt::AlignLeft;
    widgetOf<QLabel>(*this)->setAlignment(horizontal | Qt::AlignTop);
}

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
