#pragma once

// Fonts that a picture or a setting names but the system may lack; platform code only.

#include <QFont>
#include <QString>
#include <QStringList>

namespace platform {

// The kind of a face, as far as its name or the metafile's family bits tell it.
enum class FontKind { Unknown, Sans, Serif, Mono, Script, Decorative };

// The kind a face name suggests: "Times New Roman" a serif, "Courier New" a fixed-pitch face,
// any name with "Serif" but not "Sans" in it a serif. Unknown when the name says nothing.
FontKind fontKindOfName(const QString& face);

// The families to ask for, best first: the face itself, then its metric twins and readable
// faces of the same kind that free systems carry. A face the system lacks thus falls to one of
// its kind, and a face of unknown kind to a sans-serif face.
QStringList fontFamiliesFor(const QString& face, FontKind kind = FontKind::Unknown);

// A QFont asking for those families, with the style hint of the kind.
QFont fallbackFont(const QString& face, FontKind kind = FontKind::Unknown);

} // namespace platform
