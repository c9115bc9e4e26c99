#include "platform/forms/label.h"

#include "platform/forms/control_impl.h"
#include "platform/forms/font_fallback.h"
#include "platform/forms/label_impl.h"
#include "platform/system/failure.h"
#include "platform/system/log.h"
#include "platform/system/runtime_internal.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Half an x of a font: how far a label with a border keeps its text off the edges.
int halfX(const QFont& font, const QWidget* widget) {
    return QFontMetrics(font, widget).horizontalAdvance(u'x') / 2;
}

} // namespace

class ClickableLabel : public QLabel {
public:
    std::function<void()> clicked;
    std::function<void()> doubleClicked;

    // A label that shows its whole text: the text starts right below the border (keeping half an
    // x from the left), and a text still too tall is drawn in a slightly smaller font, down to
    // three quarters of the label's.
    void setShrinkToFit(bool on) {
        shrinkToFit_ = on;
        base_ = font();
        refit();
        update();
    }
    void refit() {
        if (!shrinkToFit_) {
            return;
        }
        QFont font = base_;
        const qreal size = base_.pointSizeF();
        for (qreal points = size; points >= size * 0.75; points -= 0.25) {
            font.setPointSizeF(points);
            if (fits(font)) {
                break;
            }
        }
        refitting_ = true;
        setFont(font);
        refitting_ = false;
    }

    void setInset(bool on) {
        inset_ = on;
        setIndent(on ? halfX(font(), this) : -1);
    }

    QRect textRoom() const {
        QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        if (shrinkToFit_) {
            return room.adjusted(halfX(base_, this), 1, -1, 0);
        }
        int inset = indent();
        if (inset < 0 && frameWidth() > 0) {
            inset = halfX(font(), this) - margin();
        }
        if (inset > 0) {
            const Qt::Alignment align = alignment();
            room.adjust(align & Qt::AlignLeft ? inset : 0, align & Qt::AlignTop ? inset : 0,
                        align & Qt::AlignRight ? -inset : 0, align & Qt::AlignBottom ? -inset : 0);
        }
        return room;
    }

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
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() != QEvent::FontChange) {
            return;
        }
        if (inset_) {
            setIndent(halfX(font(), this));
        }
        if (shrinkToFit_ && !refitting_) {
            base_ = font();
            refit();
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        refit();
    }
    void paintEvent(QPaintEvent* event) override {
        if (!shrinkToFit_) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        drawFrame(&painter);
        QStyleOption option;
        option.initFrom(this);
        style()->drawItemText(&painter, textRoom(), int(alignment()) | Qt::TextWordWrap,
                              option.palette, isEnabled(), text(), foregroundRole());
    }

private:
    bool fits(const QFont& font) const {
        const QRect room = textRoom();
        const QRectF needed =
            QFontMetricsF(font, this)
                .boundingRect(QRectF(room), int(alignment()) | Qt::TextWordWrap, text());
        return needed.height() <= room.height();
    }

    bool inset_ = false;
    bool shrinkToFit_ = false;
    bool refitting_ = false;
    QFont base_;
};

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

void Label::setShrinkToFit(bool on) {
    widgetOf<ClickableLabel>(*this)->setShrinkToFit(on);
}

void Label::setInset(bool on) {
    widgetOf<ClickableLabel>(*this)->setInset(on);
}

QRect detail::labelTextRoom(const Label& label) {
    return widgetOf<ClickableLabel>(label)->textRoom();
}

void Label::setBuddy(Control& control) {
    widgetOf<QLabel>(*this)->setBuddy(control.impl().widget);
}

std::string Label::Caption() const {
    return widgetOf<QLabel>(*this)->text().toStdString();
}
void Label::setCaption(const std::string& caption) {
    widgetOf<ClickableLabel>(*this)->setText(QString::fromStdString(caption));
    widgetOf<ClickableLabel>(*this)->refit();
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
