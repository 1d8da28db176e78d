/*
 * Picks the picture that save and print work on and hands it, with its size and the master's path,
 * to the image writer. The choice depends on whether the exposure dock is visible, and it is made
 * afresh on each save. The pixels are passed along as a bare pointer into the series or the
 * post-processing buffer, so that owner has to keep them alive until the write returns.
 */
#include "pipeline/ResultSave.h"

#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CModelProgress.h"
#include "model/services/HDRStatistic.h"
#include "model/services/IMainWindowServices.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/ImageWriter.h"
#include "pipeline/LastSaveSettings.h"

#include <QCoreApplication>

ResultSource currentResultSource() {
    ResultSource source;
    CExposureSeries* series = CExposureSeries::current();
    if (IMainWindowServices::current()->isExposureDockVisible()) {
        if (series && series->currentImage()) {
            source.pixels = series->currentImage();
            source.width = series->currentWidth();
            source.height = series->currentHeight();
        }
        // Set even when there is no series or no picture. A visible dock thus doesn't fall back to
        // the post-processing buffer; pixels stays null and both sizes stay 0.
        source.seriesResult = true;
        return source;
    }
    // The buffer's own recorded size is used, so no read goes past it even when it was made for the
    // other mode's size.
    source.pixels = CPostProcessing::fullBuffer();
    if (source.pixels)
        CPostProcessing::fullBufferSize(source.width, source.height);
    return source;
}

bool saveResultImageToPath(const QString& path, const CropData* crop, bool sendTo) {
    if (!sendTo)
        storeSavedFormat(path);
    CModelProgress::registerStep(4, false);
    CModelProgress::message(4, QCoreApplication::translate("HDRMainWindow", "Speichern wird vorbereitet."), 0);
    CModelProgress::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Bild speichern"));

    const ResultSource source = currentResultSource();
    if (HDRStatistic* statistic = IMainWindowServices::current()->statistic())
        statistic->add("m_iImagesSaved", 1);

    CExposureSeries* series = CExposureSeries::current();
    // Without a series or a master the path is empty and the write still goes ahead.
    const QString master = series && series->m_pMaster ? series->m_pMaster->FilePath() : QString();
    const CropData* used = crop && (crop->bValid || !crop->strText.isEmpty()) ? crop : nullptr;
    return writeImageFile(path, source.pixels, 100, source.seriesResult, source.width, source.height, master, used);
}
