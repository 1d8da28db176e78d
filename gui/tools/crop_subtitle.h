// The subtitle drawing shared by the crop preview and the saved picture. It uses nothing but its
// arguments, so the image writer may call it on any thread that paints a QImage.
#pragma once

#include "pipeline/CropData.h"

#include <QRect>

class QPainter;

class CCropWindow {
public:
    // Draws data's subtitle into the pixel rectangle (x0, y0)-(x1, y1): centred, at the bottom or the top, in
    // white without antialiasing; with withBand and data's background flag a dark band under the text.
    static void drawSubtitle(QPainter* painter, int x0, int y0, int x1, int y1, const CropData& data,
                             bool withBand);
    // The subtitle over the painter's whole device, without a band: the text mask of the saved picture.
    static void paintSubtitle(QPainter* painter, const CropData& data);
};

// The image writer's subtitle painter; main installs one with installSubtitlePainter.
class CCropSubtitlePainter : public ISubtitlePainter {
public:
    void paintSubtitle(QPainter* painter, const CropData& data) override { CCropWindow::paintSubtitle(painter, data); }
};
