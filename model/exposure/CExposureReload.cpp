// Reloading a picture from its own file.
#include "model/exposure/CExposure.h"

#include "engine/image/mp_statistics.h"
#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CModelProgress.h"
#include "model/threads/CImageLoader.h"

#include <QCoreApplication>

#include <FreeImage.h>

// Reads the picture's file again, scales it by the current options and develops it into this
// picture. Loader, rescaling and Develop hand one bitmap along, and each early return leaves none
// behind. Progress and errors go to step 1.
bool CExposure::Reload() {
    CModelProgress::registerStep(1, false);
    CModelProgress::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Ladevorgang"));

    FIBITMAP* bitmap = nullptr;
    float target = -1.0f;
    {
        CImageLoader loader;
        loader.addFile(m_filePath, true);
        loader.loadAll();
        // With an empty list the bitmap stays null, which the rescaling passes through to the
        // error branch below.
        if (!loader.m_bitmaps.isEmpty()) {
            bitmap = loader.m_bitmaps.first();
            target = loader.m_values.first();
        }
    }
    // The rescaling needs no series: the same scaling as the series loader applies to a fresh file.
    bitmap = CExposureSeries::RescaleLoadedBitmap(bitmap, -1.0f);
    // Reset before the checks, so even a failed reload makes the next request read the metadata
    // again.
    m_bMetadataLoaded = false;

    if (!bitmap) {
        CModelProgress::message(
            1,
            named(QCoreApplication::translate("IExposure", "Die Bilddatei konnte nicht neu geladen werden")),
            2);
        return false;
    }
    // Tested before Develop, so a refusal leaves the pixels alone. A 6000 x 4000 file opened at 25
    // percent area is 3000 x 2000; reloading it at 100 percent is refused, as is a quarter-turned
    // picture that is not square.
    if (static_cast<int64_t>(FreeImage_GetWidth(bitmap)) != m_iWidth ||
        static_cast<int64_t>(FreeImage_GetHeight(bitmap)) != m_iHeight) {
        CModelProgress::message(
            1,
            named(QCoreApplication::translate("IExposure",
                                              "Die neu geladene Bilddatei hat nicht die passene Auflösung")),
            2);
        FreeImage_Unload(bitmap);
        return false;
    }
    const bool developed = Develop(bitmap, target);
    // The batch variant's development leaves the bitmap with its caller.
    if (bitmap)
        FreeImage_Unload(bitmap);
    if (!developed)
        return false;

    const double start = MP_TimeNow();
    // Load would take this itself, but Reload calls Develop directly.
    m_fAverageLuminance =
        MP_UI_GetAverageLuminance(static_cast<float>(m_iWidth), static_cast<float>(m_iHeight), m_pImage);
    MP_Console("%11.4f ms MP_UI_GetAverageLuminance\r\n", MP_TimeSince(start));
    // ReExpose starts from this value, so it has to match the freshly developed pixels.
    m_fExposureValue = 0.5f;
    return true;
}
