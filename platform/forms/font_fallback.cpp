/*
 * Turns a font face name into an ordered list of families and a QFont that asks for them. The name
 * is first sorted into a kind by exact tables, then by parts of the name. That kind picks both the
 * substitute families and the style hint, so a caller who already knows the kind can pass it and
 * skip the guess. The tables are function statics, built on first use and only read afterwards.
 */
#include "platform/forms/font_fallback.h"

namespace platform {

namespace {

const QStringList& sansFaces() {
    static const QStringList faces = {"Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans"};
    return faces;
}
const QStringList& serifFaces() {
    static const QStringList faces = {"Liberation Serif", "Tinos", "Nimbus Roman", "DejaVu Serif"};
    return faces;
}
const QStringList& monoFaces() {
    static const QStringList faces = {"Liberation Mono", "Cousine", "Nimbus Mono PS",
                                      "DejaVu Sans Mono"};
    return faces;
}

} // namespace

// Compares a trimmed, lower-case key, so the table entries must be lower case too. Exact names
// come before the substring tests.
FontKind fontKindOfName(const QString& face) {
    const QString key = face.trimmed().toLower();
    static const QStringList sans = {
        "arial",  "helvetica", "helv",         "ms sans serif",        "swiss",      "system",
        "tahoma", "verdana",   "ms shell dlg", "microsoft sans serif", "small fonts"};
    static const QStringList serif = {"times new roman", "times",   "tms rmn",  "ms serif",
                                      "roman",           "georgia", "garamond", "book antiqua"};
    static const QStringList mono = {"courier new", "courier",        "fixedsys", "terminal",
                                     "modern",      "lucida console", "consolas"};
    if (sans.contains(key)) {
        return FontKind::Sans;
    }
    if (serif.contains(key)) {
        return FontKind::Serif;
    }
    // Tested before "sans", since "DejaVu Sans Mono" holds both words and must come out as Mono.
    if (mono.contains(key) || key.contains("mono") || key.contains("courier")) {
        return FontKind::Mono;
    }
    if (key.contains("serif") && !key.contains("sans")) {
        return FontKind::Serif;
    }
    if (key.contains("sans")) {
        return FontKind::Sans;
    }
    if (key.contains("script")) {
        return FontKind::Script;
    }
    return FontKind::Unknown;
}

QStringList fontFamiliesFor(const QString& face, FontKind kind) {
    if (kind == FontKind::Unknown) {
        kind = fontKindOfName(face);
    }
    QStringList families;
    // A blank name adds nothing here, but the switch below still fills the list.
    if (!face.trimmed().isEmpty()) {
        families << face.trimmed();
    }
    // A twin comes before the generic faces: Arial to Liberation Sans keeps a text's width.
    const QString key = face.trimmed().toLower();
    if (key == "arial" || key == "helvetica" || key == "helv" || key == "ms sans serif" ||
        key == "microsoft sans serif") {
        families << "Arial";
    }
    // Script borrows the serif faces; Decorative and Unknown take the sans ones. "Helv" gives
    // Helv, Arial, Liberation Sans, Arimo, Nimbus Sans, DejaVu Sans.
    switch (kind) {
    case FontKind::Serif:
    case FontKind::Script:
        families << "Times New Roman" << serifFaces();
        break;
    case FontKind::Mono:
        families << "Courier New" << monoFaces();
        break;
    default:
        families << sansFaces();
        break;
    }
    // "Arial" was added twice; the first stays, so the order holds. The comparison minds case:
    // "arial" and "Arial" both remain.
    families.removeDuplicates();
    return families;
}

QFont fallbackFont(const QString& face, FontKind kind) {
    // Resolved here as well, because fontFamiliesFor changes only its own copy and the hint below
    // needs the kind.
    if (kind == FontKind::Unknown) {
        kind = fontKindOfName(face);
    }
    QFont font;
    font.setFamilies(fontFamiliesFor(face, kind));
    switch (kind) {
    case FontKind::Serif:
        font.setStyleHint(QFont::Serif);
        break;
    case FontKind::Mono:
        font.setStyleHint(QFont::Monospace);
        break;
    case FontKind::Script:
        font.setStyleHint(QFont::Cursive);
        break;
    case FontKind::Decorative:
        font.setStyleHint(QFont::Decorative);
        break;
    default:
        font.setStyleHint(QFont::SansSerif);
        break;
    }
    return font;
}

} // namespace platform
