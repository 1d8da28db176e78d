// Crop and subtitle settings handed from the crop dialog to the image writer, and the dialog's result.
#pragma once

#include <QString>

class QPainter;

// The crop frame as fractions of the picture: (x0, y0) top left, (x1, y1) bottom right, each 0..1.
struct CropFrame {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 1.0f;
    float y1 = 1.0f;
};

struct CropData {
    CropData() { setDefaults(); }
    void setDefaults() {
        bValid = false;
        bTextBottom = true;
        bBackground = false;
        fAspect = -1.0f;
        iFontSize = 1;
        strText.clear();
        strFont = QStringLiteral("Arial");
        frame = CropFrame();
    }

    bool bValid;       // the frame is a real crop, smaller than the picture
    bool bTextBottom;  // subtitle at the bottom (else at the top)
    bool bBackground;  // dark band behind the subtitle
    float fAspect;     // width / height of the frame; 0 or less is free
    int iFontSize;     // 0 small, 1 normal, 2 large
    QString strText;   // the subtitle
    QString strFont;   // its font family
    CropFrame frame;
};

struct CropResult {
    unsigned char status = 1; // 0 accepted, 1 not accepted
    CropData data;
};

// Draws a subtitle in white over the painter's whole device. The crop window installs itself as the painter;
// with none installed the writer's text canvas stays black, so the crop carries no text.
class ISubtitlePainter {
  public:
    virtual ~ISubtitlePainter() = default;
    virtual void paintSubtitle(QPainter* painter, const CropData& data) = 0;
};

// Installs the painter (null removes it; not owned) and returns the one installed before.
ISubtitlePainter* installSubtitlePainter(ISubtitlePainter* painter);
ISubtitlePainter* subtitlePainter();
