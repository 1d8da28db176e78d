// The series as a project participant: its keys in the project file and the side files of its first
// picture in the data folder, written and read by side-file jobs.
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"

#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "model/project/ProjectFiles.h"
#include "model/services/FolderHandle.h"
#include "model/services/CModelProgress.h"
#include "model/services/WriteProblem.h"
#include "model/threads/CThreadPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <cstdio>
#include <future>
#include <new>

#include <sys/stat.h>

namespace {

// The two load functions register kLoadStep before they send their first message under it;
// saveToProject sends under kSaveStep without registering it itself.
constexpr int kSaveStep = 9;
constexpr int kLoadStep = 10;

// The context here has to match the one in the QT_TRANSLATE_NOOP marks. The macro only marks the
// literal for the translation tools; the lookup happens here at run time, and a text marked under
// another context would appear untranslated.
QString seriesText(const char* text) {
    return QCoreApplication::translate("CExposureSeries", text);
}

// The name of a side file in the data folder.
QString sideFile(const char* pattern, int index) {
    // The pattern must hold exactly one int conversion. "CMap%04i.dat" with index 0 gives
    // "CMap0000.dat".
    return QString::asprintf(pattern, index);
}

} // namespace

// Both names are listed whatever the first picture is. After the save of a synthetic one the image
// file is removed, so a listed file may be absent.
QStringList CExposureSeries::SavedSideFiles() {
    return {sideFile("CMap%04i.dat", 0), sideFile("MWMap%04i.dat", 0)};
}

// Writes the series keys, then the keys of the first picture, then has one job write that
// picture's side files. Only the job's result decides the return value, so an empty series is
// saved by its keys alone and succeeds.
bool CExposureSeries::saveToProject(QSettings* settings, const FolderHandle& dataFolder) {
    // The third argument of the messages in this file is 0 for ordinary steps, 1 for the request
    // for patience and 2 for failures.
    CModelProgress::message(kSaveStep, seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Speichere Projektdatei.")),
                            0);
    CModelProgress::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Projekt speichern"));

    settings->setValue(QStringLiteral("ExposureSeries/Size"), static_cast<unsigned>(m_exposures.size()));
    // The clamp comes before the cast because a negative size would turn into a huge unsigned one:
    // -1 would be stored as 4294967295.
    settings->setValue(QStringLiteral("ExposureSeries/Width"), static_cast<unsigned>(std::max(0, m_iWidth)));
    settings->setValue(QStringLiteral("ExposureSeries/Height"), static_cast<unsigned>(std::max(0, m_iHeight)));
    settings->setValue(QStringLiteral("ExposureSeries/WidthPrev"),
                       static_cast<unsigned>(std::max(0, m_iPreviewWidth)));
    settings->setValue(QStringLiteral("ExposureSeries/HeightPrev"),
                       static_cast<unsigned>(std::max(0, m_iPreviewHeight)));
    // The preview scale is no member of the series. It is fetched from the interface here and
    // handed back by loadFromProject.
    settings->setValue(QStringLiteral("ExposureSeries/ScalingFactor"), MP_UI_GetPreviewScale());

    const double start = MP_TimeNow();
    MP_Console("_____________________________________________________________\r\n");
    MP_Console("Save Project\r\n");
    MP_FreeScratchBuffer();
    MP_Console("Using up to %d threads at 32BIT\r\n", MP_ProbeImageCapacity(m_iWidth, m_iHeight, 14));

    const QString imageFile = sideFile("CMap%04i.dat", 0);
    const QString maskFile = sideFile("MWMap%04i.dat", 0);
    // Files this save does not rewrite would describe another picture: they go. Files it rewrites stay
    // until their replacements are complete.
    CExposure* first = m_exposures.isEmpty() ? nullptr : m_exposures.first();
    // An empty series removes both files, a synthetic first picture only the image file; the load
    // matches this by checking the image file only when the Synthetic key is false. The null test
    // has to stand first, since m_bSynthetic is read through the pointer.
    if (!first || first->m_bSynthetic)
        dataFolder.remove(imageFile);
    if (!first)
        dataFolder.remove(maskFile);

    // 0 means success, a positive value is the system's error number, and a negative one is a
    // failure without such a number.
    int error = 0;
    if (first) {
        // Gives "Exposure0000/". The slash makes it a group in QSettings, and loadFromProject
        // builds the same prefix, so both must change together.
        const QString group = QString::asprintf("Exposure%04i/", 0);
        settings->setValue(group + QStringLiteral("FileName"), first->FileName());
        settings->setValue(group + QStringLiteral("FilePath"), first->FilePath());
        settings->setValue(group + QStringLiteral("Active"), first->m_bActive);
        settings->setValue(group + QStringLiteral("Master"), first->m_bMaster);
        settings->setValue(group + QStringLiteral("Synthetic"), first->m_bSynthetic);
        settings->setValue(group + QStringLiteral("GlobalWeight"), first->m_fGlobalWeight);
        settings->setValue(group + QStringLiteral("ExposureValue"), first->m_fExposureValue);
        settings->setValue(group + QStringLiteral("AvgLuminance"), first->m_fAverageLuminance);

        CThreadPool pool;
        CAlignmentThread* job = pool.AddJob(kJobWriteSideFiles);
        job->m_pExposure = first;
        // The job keeps a pointer to the caller's folder handle, which therefore has to stay alive
        // until RunAll is done.
        job->m_pFolder = &dataFolder;
        job->m_imageFile = imageFile;
        job->m_maskFile = maskFile;
        job->m_iNumber1 = m_iProjectPackMode;
        // Cannot be 0 here, because a first picture exists; the division below relies on that.
        // With 3 pictures the text ends in "1/3" and the progress value is 0.75 / 3 = 0.25.
        const int count = m_exposures.size();
        CModelProgress::message(kSaveStep,
                                seriesText(QT_TRANSLATE_NOOP("CExposureSeries",
                                                             "Belichtungsreihenbild wird komprimiert")) +
                                    QStringLiteral(" ... %1/%2").arg(1).arg(count),
                                0, 0.75f / static_cast<float>(count));
        CModelProgress::message(kSaveStep, seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Bitte Geduld")), 1);
        pool.RunAll();
        // The job replaces the files of the last save only with a complete set; it gives the system's
        // reason when a file failed.
        error = job->m_iResult;
    }
    const bool failed = error != 0;
    // Only a system error number is kept. A result of 28 is stored as 28, while -1 leaves 0 here
    // although the save failed, so callers must judge success by the return value.
    m_iSaveError = error > 0 ? error : 0;
    if (failed) {
        // The reason in the words every writer uses; the path serves the reasons that name a folder or the
        // name a folder holds (the mask file's, when it is that one).
        struct stat there {};
        // A folder that has the mask file's name is looked for explicitly, so that the message can
        // name it; in all other cases the image file's path is used. The mode is examined only
        // after statAt has succeeded.
        const bool maskTaken = dataFolder.statAt(maskFile, &there) && S_ISDIR(there.st_mode);
        const QString reason =
            writeProblemText(error > 0 ? error : 0, dataFolder.pathOf(maskTaken ? maskFile : imageFile));
        CModelProgress::message(kSaveStep,
                                seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Dateifehler:")) +
                                    QStringLiteral(" ") +
                                    seriesText(QT_TRANSLATE_NOOP("CExposureSeries",
                                                                 "Eine Datei konnte nicht geschrieben werden")) +
                                    QStringLiteral(": ") + reason,
                                2);
    }
    // (That the project is saved the whole save says, once every part of it is in place.)
    MP_Console("%11.4f ms Save Project time\r\n", MP_TimeSince(start));
    return !failed;
}

// The thorough check before a load: the keys first, then both side files of the first picture are
// decompressed, each against the byte count that follows from the keys. It assigns no member of
// the series itself. A project with Size 0 skips the loop and counts as sound.
bool CExposureSeries::ProjectSideFilesSound(QSettings* settings, const FolderHandle& dataFolder) {
    CModelProgress::registerStep(kLoadStep, false);
    CModelProgress::message(kLoadStep, seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Lade Projektdatei.")), 0);
    CModelProgress::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Projekt laden"));
    const QString notLoaded = seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Projekt could not be loaded"));
    // This has to come before the sizes are used, since the expected byte counts below are
    // computed from these keys.
    if (!ProjectSeriesKeysValid(settings)) {
        CModelProgress::message(kLoadStep, notLoaded, 2);
        return false;
    }
    const int count = settings->value(QStringLiteral("ExposureSeries/Size")).toInt();
    // The product is formed in 64 bits: 60000 x 40000 is 2,400,000,000 pixels, already more than a
    // 32-bit int can hold, and it is multiplied by 6 further down.
    const qint64 pixels = settings->value(QStringLiteral("ExposureSeries/Width")).toLongLong() *
                          settings->value(QStringLiteral("ExposureSeries/Height")).toLongLong();
    for (int i = 0; i < count && i < 1; ++i) {
        const bool synthetic =
            settings->value(QString::asprintf("Exposure%04i/", i) + QStringLiteral("Synthetic")).toBool();
        const QString imageFile = sideFile("CMap%04i.dat", i);
        const QString maskFile = sideFile("MWMap%04i.dat", i);
        // Both files are decompressed side by side, as the load reads them.
        std::future<bool> image = std::async(std::launch::async, [&] {
            // The image file must yield 6 bytes per pixel and the mask file 2: for 6000 x 4000
            // pixels that is 144,000,000 and 48,000,000 bytes. A synthetic picture passes without
            // its image file being opened. The lambda refers to locals of this loop pass, so the
            // future must be finished before the pass ends.
            return synthetic || SideFileDecodes(dataFolder, imageFile, pixels * 6);
        });
        // Runs on the calling thread while the image is decoded on the other one, so both use the
        // folder handle at the same time.
        const bool maskSound = SideFileDecodes(dataFolder, maskFile, pixels * 2);
        const bool imageSound = image.get();
        // When both files fail, the message names the image file.
        if (!imageSound || !maskSound) {
            CModelProgress::message(kLoadStep,
                                    QFileInfo(imageSound ? maskFile : imageFile).fileName() + QStringLiteral(": ") +
                                        notLoaded,
                                    2);
            return false;
        }
    }
    return true;
}

// Rebuilds the series in stages: keys, a check of the side files, allocation, reading by a job,
// previews, synthetic pictures. Pictures are appended and no earlier list is cleared, so the
// series must be empty on entry. There is no return value; a refusal shows as a message of kind 2
// and no pictures in the list.
void CExposureSeries::loadFromProject(QSettings* settings, const FolderHandle& dataFolder) {
    CModelProgress::registerStep(kLoadStep, false);
    CModelProgress::message(kLoadStep, seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Lade Projektdatei.")), 0);
    CModelProgress::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Projekt laden"));

    const QString notLoaded = seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Projekt could not be loaded"));
    const int count = settings->value(QStringLiteral("ExposureSeries/Size")).toInt();
    if (!ProjectSeriesKeysValid(settings)) {
        // Keys no picture of this program can have: nothing is allocated from them.
        CModelProgress::message(kLoadStep, notLoaded, 2);
        return;
    }
    // From here on the sizes of the series are overwritten. A refusal further down takes back the
    // pictures but not these values.
    m_iWidth = settings->value(QStringLiteral("ExposureSeries/Width")).toInt();
    m_iHeight = settings->value(QStringLiteral("ExposureSeries/Height")).toInt();
    m_iPreviewWidth = settings->value(QStringLiteral("ExposureSeries/WidthPrev")).toInt();
    m_iPreviewHeight = settings->value(QStringLiteral("ExposureSeries/HeightPrev")).toInt();
    // A project without pictures leaves the current preview scale as it is.
    if (count >= 1)
        MP_UI_SetPreviewScale(settings->value(QStringLiteral("ExposureSeries/ScalingFactor")).toFloat());

    const double start = MP_TimeNow();
    MP_Console("_____________________________________________________________\r\n");
    MP_Console("Load Project\r\n");
    MP_FreeScratchBuffer();

    // Common clean-up for the failures after the first allocation. The series owns its pictures,
    // and m_pMaster points to one of them, so it has to be reset along with the list or it would
    // refer to a deleted picture.
    auto dropPictures = [this] {
        for (CExposure* picture : m_exposures)
            delete picture;
        m_exposures.clear();
        m_pMaster = nullptr;
    };

    // The side files must be able to hold the picture the keys describe before anything is allocated for it.
    const qint64 pixels = qint64(m_iWidth) * qint64(m_iHeight);
    for (int i = 0; i < count && i < 1; ++i) {
        const bool synthetic =
            settings->value(QString::asprintf("Exposure%04i/", i) + QStringLiteral("Synthetic")).toBool();
        const QString imageFile = sideFile("CMap%04i.dat", i);
        const QString maskFile = sideFile("MWMap%04i.dat", i);
        // The image file is tested first, unless the picture is synthetic, and the mask file only
        // when the image file passed. The name is empty when neither was refused. This is the
        // check SideFileFits, not the full decoding of ProjectSideFilesSound.
        const QString refused = !synthetic && !SideFileFits(dataFolder, imageFile, pixels * 6) ? imageFile
                                : !SideFileFits(dataFolder, maskFile, pixels * 2)              ? maskFile
                                                                                    : QString();
        if (!refused.isEmpty()) {
            CModelProgress::message(kLoadStep, QFileInfo(refused).fileName() + QStringLiteral(": ") + notLoaded, 2);
            return;
        }
    }

    for (int i = 0; i < count && i < 1; ++i) {
        const QString group = QString::asprintf("Exposure%04i/", i);
        // The nothrow form returns null when memory runs out, so the failure ends in a message
        // here instead of an exception leaving the function.
        auto* picture = new (std::nothrow) CExposure();
        if (!picture) {
            dropPictures();
            CModelProgress::message(kLoadStep, notLoaded, 2);
            return;
        }
        // Appended before its buffers are allocated, so that dropPictures also deletes this
        // picture when Allocate fails.
        m_exposures.append(picture);
        picture->m_fileName = settings->value(group + QStringLiteral("FileName")).toString();
        picture->m_filePath = settings->value(group + QStringLiteral("FilePath")).toString();
        picture->m_bActive = settings->value(group + QStringLiteral("Active")).toBool();
        picture->m_bMaster = settings->value(group + QStringLiteral("Master")).toBool();
        picture->m_bSynthetic = settings->value(group + QStringLiteral("Synthetic")).toBool();
        picture->m_fGlobalWeight = settings->value(group + QStringLiteral("GlobalWeight")).toFloat();
        picture->m_fExposureValue = settings->value(group + QStringLiteral("ExposureValue")).toFloat();
        picture->m_fAverageLuminance = settings->value(group + QStringLiteral("AvgLuminance")).toFloat();
        // Allocate takes no arguments, so the sizes must be set in the picture before it is
        // called.
        picture->m_iWidth = m_iWidth;
        picture->m_iHeight = m_iHeight;
        picture->m_iPreviewWidth = m_iPreviewWidth;
        picture->m_iPreviewHeight = m_iPreviewHeight;
        if (!picture->Allocate()) {
            dropPictures();
            CModelProgress::message(kLoadStep, notLoaded, 2);
            return;
        }
        picture->Clear();
        if (picture->m_bMaster)
            m_pMaster = picture;
    }

    // The number is only printed; it is not passed to the pool that follows.
    MP_Console("Using up to %d threads at 32BIT\r\n", MP_ProbeImageCapacity(m_iWidth, m_iHeight, 14));
    {
        // The results are examined inside this block because the jobs are reached through the
        // pool, which ends with it.
        CThreadPool pool;
        for (int i = 0; i < m_exposures.size() && i < 1; ++i) {
            CAlignmentThread* job = pool.AddJob(kJobReadSideFiles);
            job->m_pExposure = m_exposures[i];
            job->m_pFolder = &dataFolder;
            job->m_imageFile = sideFile("CMap%04i.dat", i);
            job->m_maskFile = sideFile("MWMap%04i.dat", i);
            job->m_iNumber1 = m_iProjectPackMode;
            // Sent while the job is being queued, before RunAll starts the work. With Size 4 the
            // first picture gives 1 x 0.8 / 4 = 0.2.
            CModelProgress::message(kLoadStep,
                                    seriesText(QT_TRANSLATE_NOOP("CExposureSeries",
                                                                 "Belichtungsreihenbild wird dekomprimiert")) +
                                        QStringLiteral(" ... %1/%2").arg(i + 1).arg(count),
                                    0, static_cast<float>(i + 1) * 0.8f / static_cast<float>(count));
        }
        CModelProgress::message(kLoadStep, seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Bitte Geduld")), 1);
        pool.RunAll();
        for (CAlignmentThread* job : pool.m_jobs) {
            // 0 means both files were read, 2 blames the mask file, and other values are reported
            // under the image file's name.
            if (job->m_iResult == 0)
                continue;
            // A refused side file: the series returns to empty, and the name tells which file it was.
            const QString file = job->m_iResult == 2 ? job->m_maskFile : job->m_imageFile;
            CModelProgress::message(kLoadStep, QFileInfo(file).fileName() + QStringLiteral(": ") + notLoaded, 2);
            dropPictures();
            return;
        }
    }

    CModelProgress::message(kLoadStep, seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Erzeuge Previewbilder")), 0,
                            0.8f);
    MP_Console("%11.4f ms time for Load\r\n", MP_TimeSince(start));

    const double zoomStart = MP_TimeNow();
    MP_Console("Using up to %d threads at 32BIT\r\n", MP_ProbeImageCapacity(m_iWidth, m_iHeight, 1));
    {
        // The previews come after the reading pool has finished without a refusal, so the jobs
        // find the loaded pictures complete.
        CThreadPool pool;
        for (CExposure* picture : m_exposures) {
            CAlignmentThread* job = pool.AddJob(kJobProjectPreview);
            job->m_pExposure = picture;
        }
        pool.RunAll();
    }
    CModelProgress::message(kLoadStep,
                            seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Erzeuge synthetische Bilder")), 0,
                            0.92f);
    // The image file of a synthetic picture is neither saved nor checked, so this step follows
    // once the stored data and the previews are there.
    RecreateSyntheticExposures();
    // Reached only when no stage has refused the project, also for a series with Size 0; each
    // failure above returns earlier.
    CModelProgress::message(kLoadStep, seriesText(QT_TRANSLATE_NOOP("CExposureSeries", "Projekt geladen")), 0, 1.0f);
    MP_Console("%11.4f ms Zoom Previews\r\n", MP_TimeSince(zoomStart));
}
