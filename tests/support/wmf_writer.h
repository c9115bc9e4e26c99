#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

// The bounding box and units per inch of a placeable metafile.
struct WmfPlaceable {
    int left = 0, top = 0, right = 0, bottom = 0;
    int unitsPerInch = 1440;
};

struct WmfPoint {
    int x = 0, y = 0;
};

// Writes a Windows metafile record by record, as a drawing program of the time recorded one.
// Colours are 0xRRGGBB. Objects take the lowest free slot of the table, as they did in
// playback; each create returns that slot.
class WmfWriter {
public:
    explicit WmfWriter(std::optional<WmfPlaceable> placeable = std::nullopt)
        : placeable_(placeable) {}

    // Any record: its function number and its parameters as 16-bit words, or as bytes.
    WmfWriter& record(std::uint16_t function, const std::vector<std::int16_t>& words);
    WmfWriter& recordBytes(std::uint16_t function, const std::string& bytes);

    WmfWriter& setMapMode(int mode);
    WmfWriter& setWindowOrg(int x, int y);
    WmfWriter& setWindowExt(int width, int height);
    WmfWriter& setViewportOrg(int x, int y);
    WmfWriter& setViewportExt(int width, int height);
    WmfWriter& saveDC();
    WmfWriter& restoreDC(int which);

    int createPen(int style, int width, std::uint32_t rgb);
    int createBrush(int style, std::uint32_t rgb, int hatch = 0);
    int createPatternBrush(const std::string& dib); // a DIB pattern, its own colours
    int createFont(int height, int weight, bool italic, const std::string& face, int escapement = 0,
                   int pitchAndFamily = 0);
    int createPalette(const std::vector<std::uint32_t>& colours);
    // A region of rectangles (left, top, right, bottom), each its own scan.
    int createRegion(const std::vector<std::vector<int>>& rects);
    WmfWriter& selectObject(int index);
    WmfWriter& deleteObject(int index);

    WmfWriter& setBkMode(int mode); // 1 transparent, 2 opaque
    WmfWriter& setBkColor(std::uint32_t rgb);
    WmfWriter& setTextColor(std::uint32_t rgb);
    WmfWriter& setTextAlign(int align);
    WmfWriter& setPolyFillMode(int mode); // 1 alternate, 2 winding
    WmfWriter& setRop2(int rop);

    WmfWriter& moveTo(int x, int y);
    WmfWriter& lineTo(int x, int y);
    WmfWriter& rectangle(int left, int top, int right, int bottom);
    WmfWriter& roundRect(int left, int top, int right, int bottom, int width, int height);
    WmfWriter& ellipse(int left, int top, int right, int bottom);
    // Arc, chord and pie: the box, then the start and end radial points.
    WmfWriter& arc(int left, int top, int right, int bottom, WmfPoint start, WmfPoint end);
    WmfWriter& chord(int left, int top, int right, int bottom, WmfPoint start, WmfPoint end);
    WmfWriter& pie(int left, int top, int right, int bottom, WmfPoint start, WmfPoint end);
    WmfWriter& polygon(const std::vector<WmfPoint>& points);
    WmfWriter& polyline(const std::vector<WmfPoint>& points);
    WmfWriter& polyPolygon(const std::vector<std::vector<WmfPoint>>& polygons);
    WmfWriter& setPixel(int x, int y, std::uint32_t rgb);

    WmfWriter& textOut(int x, int y, const std::string& text);
    // With a rectangle (left, top, right, bottom) when the options ask for one (2 opaque,
    // 4 clipped), and character advances when given.
    WmfWriter& extTextOut(int x, int y, int options, const std::vector<int>& rect,
                          const std::string& text, const std::vector<int>& dx = {});

    WmfWriter& intersectClipRect(int left, int top, int right, int bottom);
    WmfWriter& excludeClipRect(int left, int top, int right, int bottom);
    WmfWriter& selectClipRegion(int index);

    WmfWriter& patBlt(int x, int y, int width, int height, std::uint32_t rop);
    WmfWriter& stretchDib(int x, int y, int width, int height, const std::string& dib,
                          std::uint32_t rop = 0x00CC0020);
    WmfWriter& dibStretchBlt(int x, int y, int width, int height, const std::string& dib,
                             std::uint32_t rop = 0x00CC0020);
    WmfWriter& dibBitBlt(int x, int y, const std::string& dib, std::uint32_t rop = 0x00CC0020);
    WmfWriter& setDibToDev(int x, int y, const std::string& dib);

    // The whole file: the placeable header when asked, the metafile header with the file's
    // size, its largest record and the number of objects, the records and the end record.
    std::string finish() const;

private:
    int take();
    std::string records_;
    std::optional<WmfPlaceable> placeable_;
    std::vector<bool> slots_;
    std::uint32_t largest_ = 3;
};

} // namespace fixtures
