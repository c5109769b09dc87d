// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas's crowds (canvas_crowd.h): keeping the calls and drawing them
// in bands.
#include "shell/canvas_crowd.h"

#include "numeric/parallel.h"

#include <QImage>

#include <cstring>
#include <memory>

namespace {

// A crowd that sets fewer pixels than this (a fill's counted at a
// sixteenth) is drawn on the picture directly. Bands pay where the drawing
// is of many pixels, and not where it is of many small calls: measured on
// every page at 696 x 480 and 1920 x 1080 (bands_<page>_*), the six pages at
// their defaults (1,000 to 43,000 pixels) draw in 11 to 165 us and take
// 1.1 to 5 times as long in bands; the chains' 1000 and 10000 links (15,000
// to 140,000 pixels) draw at most 1.4 times as fast in bands for 2 to 3
// times the processor time; the parallel-multiple page's 1000 and 10000
// bodies (181,000 to 1,340,000 pixels) draw 2.3 to 3.8 times as fast.
constexpr double kCrowdPixels = 150000.0;

double crowd_bands_from = kCrowdPixels;  // the GUI thread's

// The bands' copies of the picture take at most this much memory; a
// picture so large that two would not fit is drawn directly.
constexpr qsizetype kMostBandBytes = qsizetype(256) << 20;

// The bands' whole-picture copies, kept for the next drawing (the GUI
// thread's; canvases live there).
std::vector<QImage>& band_pictures() {
    static std::vector<QImage> pictures;
    return pictures;
}

}  // namespace

double Canvas::set_crowd_bands_from(double pixels) { return std::exchange(crowd_bands_from, pixels); }

void Canvas::begin_crowd() {
    if (crowd_) return;
    crowd_ = std::make_unique<Crowd>();
    crowd_->start_pen = painter_.pen();
    crowd_->start_brush = painter_.brush();
    crowd_->ratio = device_->devicePixelRatioF();
    if (device_->devType() == QInternal::Image)
        crowd_->row_weight.assign(static_cast<std::size_t>(device_->height()), 0.0);
}

void Canvas::end_crowd() {
    if (!crowd_) return;
    draw_crowd();
    crowd_.reset();
}

// Draws what is kept and keeps on keeping.
void Canvas::draw_crowd() {
    Crowd& crowd = *crowd_;
    const QPen pen = painter_.pen();
    const QBrush brush = painter_.brush();

    auto* picture = device_->devType() == QInternal::Image ? static_cast<QImage*>(device_) : nullptr;
    // One band a thread (twice as many were slower: each band looks at
    // every call).
    const bool on_copies = picture && picture->devicePixelRatio() != 1.0;
    int bands = picture && crowd.pixels >= crowd_bands_from && parallel_width() > 1
                    ? std::min(parallel_width(), picture->height() / 16)
                    : 1;
    std::vector<QImage>& copies = band_pictures();
    if (bands > 1 && on_copies) {
        bands = static_cast<int>(
            std::min<qsizetype>(bands, kMostBandBytes / std::max<qsizetype>(1, picture->sizeInBytes())));
        if (static_cast<int>(copies.size()) < bands) copies.resize(static_cast<std::size_t>(bands));
        for (int b = 0; b < bands; ++b) {
            QImage& copy = copies[static_cast<std::size_t>(b)];
            if (copy.size() != picture->size() || copy.format() != picture->format())
                copy = QImage(picture->size(), picture->format());
            if (copy.isNull() || copy.bytesPerLine() != picture->bytesPerLine()) {
                bands = 1;  // no memory for the copies: drawn directly
                break;
            }
            copy.setDevicePixelRatio(picture->devicePixelRatio());
        }
    }

    if (bands <= 1) {
        painter_.setPen(crowd.start_pen);
        painter_.setBrush(crowd.start_brush);
        crowd.draw(painter_, INT_MIN, INT_MAX, true);
    } else {
        const std::vector<int> at = crowd.cuts(picture->height(), bands);
        uchar* rows = picture->bits();
        const qsizetype row_bytes = picture->bytesPerLine();
        std::vector<uchar*> copy_rows;
        if (on_copies)
            for (std::size_t b = 0; b + 1 < at.size(); ++b) copy_rows.push_back(copies[b].bits());
        parallel_for(at.size() - 1, [&](std::size_t b) {
            const int top = at[b];
            const int bottom = at[b + 1];
            if (!on_copies) {
                // Straight on the picture, clipped to the band's rows. The
                // raster engine cuts lines at the edges of the device, not of
                // the clip, which it applies pixel by pixel, so a line sets
                // the same pixels whatever the clip.
                QImage view(rows, picture->width(), picture->height(), row_bytes, picture->format());
                crowd.draw_band(view, top, bottom, true);
                return;
            }
            // At other pixel ratios a band's clip in logical pixels need not
            // end on a device row: the band is drawn on a copy of the whole
            // picture, and its rows are taken back.
            const qsizetype from = top * row_bytes;
            const auto size = static_cast<std::size_t>((bottom - top) * row_bytes);
            std::memcpy(copy_rows[b] + from, rows + from, size);
            crowd.draw_band(copies[b], top, bottom, false);
            std::memcpy(rows + from, copy_rows[b] + from, size);
        });
    }
    painter_.setPen(pen);
    painter_.setBrush(brush);
    crowd.start_over(pen, brush);
}

