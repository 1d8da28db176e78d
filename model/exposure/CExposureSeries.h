// The loaded exposure series. Here only what the picture import needs of it: the rescaling of a freshly
// loaded bitmap, which depends on no state of a series, so a reload works without a current series.
#pragma once

#include "model/exposure/IExposure.h"

struct FIBITMAP;

class CExposureSeries : public IExposure {
  public:
    // Scales a loaded bitmap by the RAW development scaling: scale > 0 is a linear factor, otherwise the
    // options' area percentage gives it. The short side is enlarged to at least 500.25 pixels and the size
    // kept below 715.827882 megapixels. Returns the bitmap itself when the size does not change or the
    // rescaling fails; otherwise a new bitmap with the metadata of the old one, which is released. Null in,
    // null out.
    static FIBITMAP* RescaleLoadedBitmap(FIBITMAP* bitmap, float scale);
};
