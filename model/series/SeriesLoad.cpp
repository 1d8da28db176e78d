// Loading a list of files into the series: parallel reading, rescaling, adding until the series is full,
// the master choice, the preparation and the first computation.
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"

#include "model/services/CModelProgress.h"
#include "model/services/HDRStatistic.h"
#include "model/services/IMainWindowServices.h"
#include "model/threads/CImageLoader.h"

#include <FreeImage.h>
#include <QCoreApplication>

namespace {

// Releases the bitmaps the caller handed in with the entries from `from` on, which no picture took; returns
// how many there were.
int releaseGivenBitmaps(VecSExp& list, int from) {
    int released = 0;
    for (int j = from; j < list.size(); ++j) {
        if (list[j].bitmap) {
            FreeImage_Unload(list[j].bitmap);
            list[j].bitmap = nullptr;
            ++released;
        }
    }
    return released;
}

} // namespace

void CExposureSeries::LoadExposures(VecSExp& list) {
    CModelProgress::registerStep(1, false);
    CModelProgress::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Ladevorgang"));
    if (!ClaimReserve()) {
        CModelProgress::message(
            2, QCoreApplication::translate("IExposure", "Es steht nicht genug Arbeitsspeicher zur Verfügung."), 2);
        ReleaseReserve();
        releaseGivenBitmaps(list, 0);
        return;
    }
    const int startCount = m_exposures.size();

    // An entry that comes with its bitmap (decoded already by the caller) is not read again.
    CImageLoader loader;
    bool anyToRead = false;
    for (const SExp& entry : list) {
        if (!entry.path.isEmpty() && !entry.bitmap) {
            loader.addFile(entry.path, true);
            anyToRead = true;
        }
    }
    if (anyToRead)
        loader.loadAll();
    // The reading has ended, here or already by the caller.
    CModelProgress::progress(1, 1.0f);

    CModelProgress::registerStep(2, false);
    CModelProgress::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Bildvorbereitung"));

    const int n = list.size();
    const int results = loader.m_bitmaps.size();
    int k = 0;
    int stoppedAt = n;
    bool full = false;
    for (int i = 0; i < n; ++i) {
        SExp& entry = list[i];
        if (entry.path.isEmpty())
            continue;
        CModelProgress::message(2,
                                FileNameFromPath(entry.path) + QStringLiteral(": ") +
                                    QCoreApplication::translate("CExposureSeries", "Bild wird vorbereitet"),
                                0, static_cast<float>(i + 1) / static_cast<float>(n));
        FIBITMAP* loaded = nullptr;
        if (entry.bitmap) {
            loaded = entry.bitmap; // decoded by the caller, with its value and damage flag
        } else {
            loaded = k < results ? loader.m_bitmaps[k] : nullptr;
            entry.value = k < loader.m_values.size() ? loader.m_values[k] : -1.0f;
            entry.damaged = k < loader.m_damaged.size() && loader.m_damaged[k];
            if (k < results)
                loader.m_bitmaps[k] = nullptr; // taken over by the entry
            ++k;
        }
        entry.bitmap = RescaleLoadedBitmap(loaded, -1.0f);
        if (AddExposure(entry)) {
            CModelProgress::message(
                2, QCoreApplication::translate("CExposureSeries", "Die maximale Anzahl ladbarer Bilddateien ist erreicht."),
                1);
            full = true;
            stoppedAt = i;
            break;
        }
    }

    // The preparation of the list has ended, also when the series was full before its last entry: a refusal
    // that keeps the progress window open shows the bar of a load that has ended.
    CModelProgress::progress(2, 1.0f);

    int dropped = 0;
    if (full) {
        for (int j = k; j < results; ++j) {
            if (loader.m_bitmaps[j])
                FreeImage_Unload(loader.m_bitmaps[j]);
            loader.m_bitmaps[j] = nullptr;
        }
        dropped = 1 + (results > k ? results - k : 0);
        dropped += releaseGivenBitmaps(list, stoppedAt + 1);
    }
    if (dropped > 1 || loader.hasWaiting())
        CModelProgress::message(
            2, QCoreApplication::translate("CExposureSeries", "Es konnten nicht alle Bilder geladen werden."), 2);

    UpdateMaster();
    if (m_exposures.size() > startCount) {
        SortByLuminance();
        ReleaseReserve();
        RunPreparation(nullptr);
        if (HDRStatistic* statistic = IMainWindowServices::current()->statistic())
            statistic->add(QStringLiteral("m_iLargestImageLoaded"), m_iWidth * m_iHeight);
        CalcHDR(false);
    }
    ReleaseReserve();
}
