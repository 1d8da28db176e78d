/*
 * Draws the subtitle as hard-edged white text, either into a rectangle of the preview or over a
 * whole paint device. Both routes end in the same drawing code, so font size, margin and alignment
 * follow from the rectangle alone and the saved text sits where the preview showed it.
 */
#include "crop_window.h"

#include "gui/widgets/gui_opacity.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

void CCropWindow::drawSubtitle(QPainter* painter, int x0, int y0, int x1, int y1, const CropData& data,
                               bool withBand) {
    const int w = x1 - x0, h = y1 - y0;
    if (!painter || !painter->device() || w <= 0 || h <= 0 || data.iFontSize < 0 || data.iFontSize > 2)
        return;
    // The divisor falls as the size index rises, so index 2 gives the largest text. In an 800 x
    // 600 rectangle the shorter side 600 gives 600 / 40 = 15 points for index 0, 20 for index 1
    // and 30 for index 2.
    const int g = data.iFontSize == 0 ? 40 : data.iFontSize == 1 ? 30 : 20;
    const int m = std::max(1, h / 20);
    const QRect text(x0, y0 + m, std::min(w, painter->device()->width()),
                     std::min(h - 2 * m, painter->device()->height()));
    const int align = Qt::AlignHCenter | (data.bTextBottom ? Qt::AlignBottom : Qt::AlignTop);

    const qreal size = std::max(0.01, qreal(std::min(w, h)) / qreal(g));
    QFont font(data.strFont);
    font.setPointSizeF(size);
    // The writer reads every non-black pixel as text: the mask must be pure black and white.
    font.setStyleStrategy(QFont::NoAntialias);
    painter->setFont(font);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::TextAntialiasing, false);

    const QPen pen = painter->pen();
    const QBrush brush = painter->brush();
    if (withBand && !data.strText.isEmpty() && data.bBackground) {
        // Metrics are taken for this device, so the band matches the text as it is laid out there.
        // The padding grows with the font and is cut at the rectangle's edges.
        const QFontMetrics metrics(font, painter->device());
        QRect band = metrics.boundingRect(text, align, data.strText);
        band.setLeft(std::max(x0, band.left() - _gui::RoundToInt(float(0.35 * size))));
        band.setRight(std::min(x1, band.right() + _gui::RoundToInt(float(0.25 * size))));
        band.setTop(std::max(y0, band.top() - _gui::RoundToInt(float(0.2 * size))));
        band.setBottom(std::min(y1, band.bottom() + _gui::RoundToInt(float(0.15 * size))));
        // The band is half transparent and has to blend with the picture; the text after it
        // replaces pixels outright.
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(64, 64, 64, 128));
        painter->drawRect(band);
    }
    painter->setPen(QColor(255, 255, 255));
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawText(text, align, data.strText);
    painter->setPen(pen);
    painter->setBrush(brush);
}

void CCropWindow::paintSubtitle(QPainter* painter, const CropData& data) {
    if (!painter || !painter->device())
        return;
    const int w = painter->device()->width(), h = painter->device()->height();
    if (w <= 0 || h <= 0)
        return;
    drawSubtitle(painter, 0, 0, w, h, data, false);
}
