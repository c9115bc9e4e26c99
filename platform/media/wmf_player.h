#pragma once

// The metafile player: plays a Windows metafile (WMF) through QPainter. Platform code only.

#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

class QPainter;

namespace platform {

// What a metafile's headers say.
struct MetafileInfo {
    bool placeable = false;
    // The picture's frame in its logical units: a placeable file's bounding box, else the first
    // window origin and extent that the file sets (or, without one, the space its drawing
    // covers).
    QRect frame;
    int unitsPerInch = 96;
    // Its size on a screen of 96 pixels to the inch, in pixels; a plain file's fitted into the
    // screen.
    QSize naturalSize;
    std::size_t recordCount = 0;
};

// A metafile held in memory. Reading never goes outside the bytes: a record that would, or a
// record of size 0, ends the picture there; a record the player does not know is passed over;
// objects are held in the table the header sizes, and selecting one that is not there does
// nothing. Playing takes time in proportion to the file's size.
class Metafile {
public:
    // Nothing when the bytes are no metafile: no placeable key and no valid plain header. A
    // plain file larger than `screen` (when given) takes the largest size of its aspect that
    // the screen holds: its window extent counts no inches, and the drawing was meant to be
    // seen whole.
    static std::optional<Metafile> read(std::vector<std::uint8_t> bytes, QSize screen = {});

    const MetafileInfo& info() const { return info_; }

    // Draws the picture so that its frame fills `target` (device pixels of the painter). The
    // painter's state is kept. A stop requested on `stop` ends the drawing after the record at
    // hand; the picture is then part drawn. Any thread may play into a painter of its own.
    void play(QPainter& painter, const QRect& target, std::stop_token stop = {}) const;

    // Whether the bytes start like a metafile, without reading further.
    static bool looksLikeMetafile(const std::uint8_t* data, std::size_t size);

private:
    Metafile() = default;

    std::vector<std::uint8_t> bytes_;
    std::size_t firstRecord_ = 0; // offset of the first record after the headers
    std::size_t objectCount_ = 0; // size of the object table
    MetafileInfo info_;
};

} // namespace platform
