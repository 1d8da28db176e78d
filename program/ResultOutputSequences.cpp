// CResultOutput's sequence outputs: the depth map, the movie and web animations, and the exposure series
// for an external HDR editor. The pixel work is in pipeline/AnimationOutput; this file holds the dialogs,
// the progress window, the files and the hand-offs.
#include "program/CResultOutput.h"

#include "gui/widgets/dialog_seam.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/widget_host.h"
#include "model/exposure/CExposure.h"
#include "model/services/HDRStatistic.h"
#include "model/services/CModelProgress.h"
#include "model/services/FolderHandle.h"
#include "model/services/HandOffFolder.h"
#include "model/services/StagedFile.h"
#include "model/services/WriteProblem.h"
#include "pipeline/AnimationOutput.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/ImageWriter.h"
#include "pipeline/LastSaveSettings.h"
#include "pipeline/OutputFile.h"
#include "program/ResultOutputSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace result_output;

namespace {

constexpr int kAnimationStep = 14;
constexpr int kWriterStep = 4;
constexpr int kSeriesStep = 18;

// The working image of the animations and the synthetic series: the series result at the current mode's
// size ("before") and the result that is saved ("after": the post-processing main buffer, or the series
// result while the exposure dock is visible), both w x h.
struct WorkingImage {
    const quint16* before = nullptr;
    quint16* after = nullptr;
    int width = 0;
    int height = 0;
};

// False (with a console line naming the command) without a series result, or when the main buffer is not
// of the working size.
bool workingImage(const char* command, WorkingImage* image) {
    CExposureSeries* series = CExposureSeries::current();
    if (!series || !series->currentImage() || series->currentWidth() < 1 || series->currentHeight() < 1) {
        printLine(QString::fromLatin1(command) + QStringLiteral(": no series"));
        return false;
    }
    image->width = series->currentWidth();
    image->height = series->currentHeight();
    image->before = series->currentImage();
    if (IMainWindowServices::current()->isExposureDockVisible()) {
        image->after = series->currentImage();
        return true;
    }
    int width = 0;
    int height = 0;
    image->after = CPostProcessing::fullBuffer();
    if (image->after)
        CPostProcessing::fullBufferSize(width, height);
    if (!image->after || width != image->width || height != image->height) {
        printLine(QString::fromLatin1(command) + QStringLiteral(": the result is not of the working size"));
        return false;
    }
    return true;
}

QString programName() { return QCoreApplication::translate("Program", "VERSION_NAME ORVANE"); }

// "yyyyMMdd_hhmmss" of the moment.
QString stamp(const QDateTime& now) {
    return QString::asprintf("%04d%02d%02d", now.date().year(), now.date().month(), now.date().day()) +
           QLatin1Char('_') + now.time().toString().remove(QLatin1Char(':'));
}

void reportError(int step, const QString& text) { HDRProgressThread::message(step, text, 2); }

// While the movie's frames are written into their private folder, the writer's log lines name the frame by
// its number instead of by that folder's path; everything else passes unchanged to the sink installed before.
class FrameLogSink : public IProgressSink {
public:
    FrameLogSink() : m_previous(CModelProgress::install(this)) {}
    ~FrameLogSink() override { CModelProgress::install(m_previous); }
    FrameLogSink(const FrameLogSink&) = delete;
    FrameLogSink& operator=(const FrameLogSink&) = delete;

    void nameFrame(const QString& path, const QString& name) {
        m_path = path;
        m_name = name;
    }
    void registerStep(int step, bool closeList) override {
        if (m_previous)
            m_previous->registerStep(step, closeList);
    }
    void message(int step, const QString& text, int kind, float value) override {
        if (!m_previous)
            return;
        QString line = text;
        if (!m_path.isEmpty())
            line.replace(m_path, m_name);
        m_previous->message(step, line, kind, value);
    }
    void progress(int step, float value) override {
        if (m_previous)
            m_previous->progress(step, value);
    }
    void setTitle(const QString& text, const QString& suffix) override {
        if (m_previous)
            m_previous->setTitle(text, suffix);
    }

private:
    IProgressSink* m_previous;
    QString m_path;
    QString m_name;
};

// The movie's frames, read whole from the frame folder; a frame that cannot be read counts with 0 bytes.
std::array<QByteArray, animation::kFrameCount> readFrames(const QStringList& paths) {
    std::array<QByteArray, animation::kFrameCount> frames;
    for (int n = 0; n < animation::kFrameCount && n < paths.size(); ++n) {
        QFile file(paths.at(n));
        if (file.open(QIODevice::ReadOnly))
            frames[n] = file.readAll();
    }
    return frames;
}

// Writes the movie as a new file of its own that replaces the target only once every byte was written (a
// link at the target is replaced, never written through).
bool writeMovie(const QString& path, const std::array<QByteArray, animation::kFrameCount>& frames) {
    std::array<quint32, animation::kFrameCount> sizes{};
    quint32 mediaBytes = 0;
    for (int n = 0; n < animation::kFrameCount; ++n) {
        sizes[n] = static_cast<quint32>(frames[n].size());
        mediaBytes += sizes[n];
    }
    StagedFile file(path);
    if (!file.isOpen())
        return false;
    const auto put = [&file](const QByteArray& bytes) { return file.write(bytes.constData(), bytes.size()); };
    bool ok = put(animation::movieHeader(mediaBytes));
    for (const QByteArray& frame : frames)
        ok = ok && put(frame);
    ok = ok && put(animation::movieAtom(sizes));
    return ok && file.commit();
}

// Opens the folder a user chose (a link the user chose to a folder counts as that folder; another user's link
// there is not followed).
FolderHandle openChosenFolder(const QString& path) {
    return FolderHandle::open(path, nullptr, FolderHandle::LastLink::FollowAsKernel);
}

// The page written whole; the disk's error number in `error` when it was not (0: none known).
bool writePage(const OutputTarget& target, const QString& text, int* error) {
    OutputFile file(target);
    const QByteArray bytes = text.toUtf8();
    const bool written =
        file.isOpen() && file.write(bytes.constData(), std::size_t(bytes.size())) && file.commit();
    *error = written ? 0 : file.error();
    return written;
}

// The writer's error line for `path`, with the disk's reason where its error number is known.
QString fileErrorLine(const QString& path, int error) {
    return error != 0 ? writerFileErrorText(path, writeProblemText(error, path)) : writerFileErrorText(path);
}

// The web export's own folder: a new one, made by this export in the chosen folder and held open, so every
// file of the export is made in it (never through its path, which another user who may write the chosen
// folder can take over by renaming it away).
struct ExportFolder {
    QString path;
    QString name;
    FolderHandle handle;
};

// Makes the web export's own folder in the chosen folder `parent`: `name`, or name + "_2", "_3" … when that
// name is taken by anything at all (whatever is there is never used). The folder is made for this user alone,
// so nothing can be put into it while the export writes; the caller gives it a new folder's usual mode at
// the end. False when no folder could be made or the one opened is not the one made; `tried` then holds the
// name that failed, and errno the disk's reason where it gave one.
bool makeExportFolder(const FolderHandle& parent, const QString& name, ExportFolder* made, QString* tried) {
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString candidate = name + (attempt > 1 ? QStringLiteral("_%1").arg(attempt) : QString());
        *tried = parent.pathOf(candidate);
        FolderHandle folder = parent.makeSubFolder(candidate, 0700);
        if (!folder.isValid()) {
            if (errno != EEXIST)
                return false;
            continue;
        }
        errno = 0;
        // What was opened has to be what was made: this user's (the handle saw to it), and nobody else's to
        // write into.
        if ((folder.mode() & 077) != 0)
            return false;
        made->handle = std::move(folder);
        made->path = *tried;
        made->name = candidate;
        return true;
    }
    return false;
}

// Takes away what the web export made, through the folders it holds: the frames, the page, "ImageSequence",
// and its folder too while the chosen folder still holds it under its name.
void removeExport(const FolderHandle& parent, const ExportFolder& folder, const FolderHandle& imageFolder) {
    if (imageFolder.isValid()) {
        for (int n = 0; n < animation::kFrameCount; ++n)
            imageFolder.remove(QString::asprintf("%04d.jpg", n));
    }
    folder.handle.remove(QStringLiteral("Web.html"));
    folder.handle.removeFolder(QStringLiteral("ImageSequence"));
    if (parent.holds(folder.name, folder.handle))
        parent.removeFolder(folder.name);
}

// The files of an exposure series, written as a whole: each as a new file of its own in the series' folder
// (held open), which replaces its name itself (a link there is replaced, never written through); all of them
// take their names only once every one is written, so a failure leaves an older series whole.
class SeriesFiles {
public:
    explicit SeriesFiles(const QString& path)
        : m_folderPath(QFileInfo(path).absolutePath()), m_folder(openChosenFolder(m_folderPath)) {}

    // How the batch will find the names of `files` in the series' folder, told before anything is written:
    // the number of the user's files it would replace (to be asked about), and the writer's line with the
    // reason for each name it cannot take (a folder, another user's file in a shared folder), any of which
    // keeps the whole series out. A folder that could not be opened is told when the first file is begun.
    int replaceable(const QStringList& files, QStringList* refusals) const {
        int count = 0;
        if (!m_folder.isValid())
            return 0;
        for (const QString& file : files) {
            bool taken = false;
            const int refusal = OutputBatch::refusalAt(m_folder, QFileInfo(file).fileName(), &taken);
            if (refusal != 0)
                *refusals << writerFileErrorText(file, writeProblemText(refusal, file));
            else if (taken)
                ++count;
        }
        return count;
    }
    // False (with the writer's error line for `file`) when the series' folder could not be opened.
    bool isOpen(const QString& file) const {
        if (!m_folder.isValid())
            HDRProgressThread::message(kWriterStep, writerFileErrorText(file), 2);
        return m_folder.isValid();
    }
    OutputTarget target(const QString& file) {
        OutputTarget target = OutputTarget::inFolder(m_folder, QFileInfo(file).fileName(), &m_batch);
        target.path = file;
        m_files << file;
        return target;
    }
    // When every file was written, puts them all in place and reports each one saved only then; a file that
    // cannot take its name gets the writer's error line with the reason. Whenever the series is not placed
    // whole, the log says that none of its files was saved and the files there before are unchanged.
    bool finish(bool allWritten) {
        if (allWritten) {
            QString failed, problem;
            if (m_batch.place(&failed, &problem)) {
                for (const QString& file : m_files)
                    HDRProgressThread::message(kWriterStep, QFileInfo(file).fileName() + QStringLiteral(": ") +
                                                                writerSavedText(), 0);
                return true;
            }
            HDRProgressThread::message(kWriterStep, writerFileErrorText(failed, problem), 2);
        }
        sayNothingSaved();
        return false;
    }
    static void sayNothingSaved() {
        HDRProgressThread::message(
            kWriterStep,
            QCoreApplication::translate(
                "CResultOutput", "Keine Datei der Belichtungsreihe wurde gespeichert, vorhandene Dateien sind unverändert."),
            2);
    }

private:
    QStringList m_files;
    QString m_folderPath;
    FolderHandle m_folder;
    OutputBatch m_batch; // after the folder: its staged files are removed while the folder is still open
};

// The number of the user's own files the series would replace under the names `files`, to be asked about;
// -1 when the batch could not take one of the names: then the progress window (titled `title`) says at
// once why, and that nothing was saved, before any work is done and without a question.
int filesToReplace(const SeriesFiles& series, const QStringList& files, const QString& title) {
    QStringList refusals;
    const int existing = series.replaceable(files, &refusals);
    if (refusals.isEmpty())
        return existing;
    HDRProgressThread progress(1, 0);
    HDRProgressThread::registerStep(kWriterStep, false);
    HDRProgressThread::setTitle(title);
    for (const QString& line : refusals)
        HDRProgressThread::message(kWriterStep, line, 2);
    SeriesFiles::sayNothingSaved();
    HDRProgressThread::progress(kWriterStep, 1.0f);
    return -1;
}

// The count box's sheet: text colour, background, wide buttons in the background gradient with the main
// colour under the pointer.
const char* const kCountBoxSheet =
    "QMessageBox { background-color: #STYLE_BACKGROUND; } "
    "QLabel { color: #STYLE_TEXTCOLOR; background-color: transparent; } "
    "QPushButton { min-width: 200px; min-height: 20px; color: #STYLE_TEXTCOLOR; "
    "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #STYLE_BACKGROUND+3, "
    "stop: 1 #STYLE_BACKGROUND+2); border: 1px solid #STYLE_BORDERCOLOR; border-radius: STYLE_BORDERRADIUS-1; } "
    "QPushButton:hover { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, "
    "stop: 0 #STYLE_MAINCOLOR-2, stop: 1 #STYLE_MAINCOLOR-2); border: 1px solid #STYLE_MAINCOLOR+3; }";

// Switches to full size when preview mode shows a smaller picture; true when the button was toggled (and
// has to be toggled back).
bool switchToFullSize(IResultOutputHost* host) { return previewQuestionNeeded() && host->togglePreviewModeButton(); }

} // namespace

// ---- depth map ------------------------------------------------------------------------------------------------

void CResultOutput::saveDepthMap() {
    CExposureSeries* series = CExposureSeries::current();
    if (!series || !series->m_pDepthMap || series->m_iDepthMapWidth < 1 || series->m_iDepthMapHeight < 1) {
        printLine(QStringLiteral("saveDepthMap: no depth map"));
        IDialogSeam::Question box;
        box.icon = QMessageBox::Information;
        box.title = tr("Tiefenkarte speichern");
        box.text = tr("Für eine Tiefenkarte wird eine Fokusreihe benötigt.");
        box.rejectText = tr("Ok");
        IDialogSeam::current()->ask(m_host->dialogParent(), box);
        return;
    }
    const QString resultFolder = m_host->resultFolder();
    QString selectedFilter = QStringLiteral("TIFF 16-Bit (*.tiff)");
    QString path = IDialogSeam::current()->getSaveFileName(
        m_host->dialogParent(), tr("Tiefenkarte speichern"),
        dialogStartFolder(resultFolder) + QLatin1Char('/') + resultFileName() + QStringLiteral("_depthmap"),
        QStringLiteral("TIF 8-Bit (*.tif)") + QStringLiteral(";;Jpeg 8-Bit (*.jpg)") +
            QStringLiteral(";;TIFF 16-Bit (*.tiff)") + QStringLiteral(";;PNG 16-Bit (*.png)"),
        &selectedFilter);
    if (path.isEmpty() || !completeWithFilterEnding(path, selectedFilter))
        return;
    if (resultFolder.isEmpty())
        saveLastSetting(path, QStringLiteral("lastDialogPath"), true);

    const int width = series->m_iDepthMapWidth;
    const int height = series->m_iDepthMapHeight;
    HDRProgressThread progress(1, 0);
    HDRProgressThread::registerStep(kWriterStep, false);
    HDRProgressThread::message(kWriterStep, tr("Tiefenkarte wird gespeichert"), 0);
    HDRProgressThread::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Tiefenkarte speichern"));
    HDRProgressThread::progress(kWriterStep, 0.0f);
    auto grey = animation::allocateWords(std::size_t(width) * std::size_t(height) * 3);
    if (!grey) {
        HDRProgressThread::message(kWriterStep, tr("Nicht genug RAM zum Speichern verfügbar."), 0);
    } else {
        animation::depthMapToGrey(series->m_pDepthMap, width, height, grey.get());
        // The depth map belongs to no picture file: no metadata and no program tags.
        writeImageFile(path, grey.get(), 100, false, width, height, QString(), nullptr);
    }
    HDRProgressThread::progress(kWriterStep, 1.0f);
}

// ---- movie ----------------------------------------------------------------------------------------------------

bool CResultOutput::saveAnimationVideo(int quality, const QString& author, const QString& title) {
    WorkingImage image;
    if (!workingImage("saveAnimationVideo", &image))
        return false;
    const animation::MovieFrame geometry = animation::movieFrame(image.width, image.height);

    const QString chosen = IDialogSeam::current()->getSaveFileName(
        m_host->dialogParent(), tr("Video speichern"),
        dialogStartFolder(m_host->resultFolder()) + QLatin1Char('/') + programName() + QLatin1Char('_') +
            stamp(m_clock()),
        QStringLiteral(";;Quicktime (*.mov)"));
    if (chosen.isEmpty())
        return false;
    // The dialog asked about the name it returned; the completed name is asked about here.
    const QString moviePath =
        chosen.endsWith(QLatin1String(".mov"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".mov");
    if (moviePath != chosen && replacesAFile(moviePath) && !confirmReplace(moviePath))
        return false;
    if (HDRStatistic* stats = statistic())
        stats->add(QStringLiteral("m_iVideoCreated"), 1);

    CropData crop;
    crop.bTextBottom = true;
    crop.bBackground = true;
    crop.iFontSize = 0;
    crop.strText = animation::subtitle(title, author);

    HDRProgressThread progress(1, 0);
    HDRProgressThread::registerStep(kAnimationStep, false);
    HDRProgressThread::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Video"));

    auto composition = animation::allocateWords(std::size_t(image.width) * std::size_t(image.height) * 3);
    auto frame = animation::allocateWords(std::size_t(geometry.width) * std::size_t(geometry.height) * 3);
    auto canvas = animation::allocateWords(std::size_t(animation::kCanvasWidth) * animation::kCanvasHeight * 3);
    if (!composition || !frame || !canvas) {
        reportError(kAnimationStep, writerNoMemoryText());
        HDRProgressThread::progress(kAnimationStep, 1.0f);
        return false;
    }

    // The frames go into a private folder of their own, removed at the end.
    const QString handOff = HandOffFolder::path();
    std::unique_ptr<QTemporaryDir> frameFolder;
    if (!handOff.isEmpty())
        frameFolder = std::make_unique<QTemporaryDir>(handOff + QStringLiteral("frames-XXXXXX"));
    if (!frameFolder || !frameFolder->isValid()) {
        reportError(kAnimationStep, writerFileErrorText(moviePath));
        HDRProgressThread::progress(kAnimationStep, 1.0f);
        return false;
    }

    // A frame the writer could not write (it reported why) fails the movie: no movie with a gap is made.
    QStringList framePaths;
    FrameLogSink frameLog;
    bool framesWritten = true;
    for (int n = 0; n < animation::kFrameCount && framesWritten; ++n) {
        animation::composeFrame(n, image.before, image.after, image.width, image.height, composition.get());
        if (m_frameObserver)
            m_frameObserver(n, composition.get(), image.width, image.height, &crop);
        animation::renderMovieFrame(composition.get(), image.width, image.height, geometry, frame.get(),
                                    canvas.get());
        const QString framePath = frameFolder->path() + QString::asprintf("/%04d.jpg", n);
        frameLog.nameFrame(framePath, tr("Videobild %1 von %2").arg(n + 1).arg(animation::kFrameCount));
        framesWritten = writeImageFile(framePath, canvas.get(), static_cast<unsigned int>(quality), false,
                                       animation::kCanvasWidth, animation::kCanvasHeight, QString(), &crop);
        framePaths << framePath;
        HDRProgressThread::progress(kAnimationStep, float(n + 1) / animation::kFrameCount * 0.995f);
    }

    const bool written = framesWritten && writeMovie(moviePath, readFrames(framePaths));
    if (framesWritten && !written)
        reportError(kAnimationStep, writerFileErrorText(moviePath));
    for (const QString& framePath : framePaths) {
        if (!QFileInfo::exists(framePath))
            continue;
        const bool removed = QFile::remove(framePath);
        printLine(QStringLiteral("Removed: ") + QString::number(removed ? 1 : 0) + QStringLiteral(" - ") + framePath);
    }
    HDRProgressThread::progress(kAnimationStep, 1.0f);
    if (written)
        m_urlOpener(QUrl::fromLocalFile(moviePath));
    return written;
}

// ---- web page -------------------------------------------------------------------------------------------------

bool CResultOutput::saveWebAnimation(int quality, const QString& author, const QString& title) {
    WorkingImage image;
    if (!workingImage("saveWebAnimation", &image))
        return false;
    const QSize frameSize = animation::webFrameSize(image.width, image.height);

    const QString folder = IDialogSeam::current()->getExistingDirectory(
        m_host->dialogParent(), tr("Speicherpfad auswählen"), dialogStartFolder(m_host->resultFolder()),
        QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return false;
    const CropResult crop = m_host->execCrop();
    if (crop.status != 0)
        return false;
    if (HDRStatistic* stats = statistic())
        stats->add(QStringLiteral("m_iWebAnimCreated"), 1);

    HDRProgressThread progress(1, 0);
    HDRProgressThread::registerStep(kAnimationStep, false);
    HDRProgressThread::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Web-Animation"));

    auto composition = animation::allocateWords(std::size_t(image.width) * std::size_t(image.height) * 3);
    auto frame = animation::allocateWords(std::size_t(frameSize.width()) * std::size_t(frameSize.height()) * 3);
    if (!composition || !frame) {
        reportError(kAnimationStep, writerNoMemoryText());
        HDRProgressThread::progress(kAnimationStep, 1.0f);
        return false;
    }

    // The export's folder is a new one of its own: a folder of that name made by anyone else (with links to
    // the user's files in it, say) is never written into. Every file is made in it through the folder held
    // open, so nothing outside it is written even when its name is taken over meanwhile; a failed export
    // takes away what it made.
    const QDateTime now = m_clock();
    QString tried = folder;
    const FolderHandle parent = openChosenFolder(folder);
    int error = parent.isValid() ? 0 : errno;
    ExportFolder exportFolder;
    FolderHandle imageFolder;
    if (parent.isValid() &&
        makeExportFolder(parent, programName() + QStringLiteral("_html_") + stamp(now), &exportFolder, &tried)) {
        tried = exportFolder.path + QStringLiteral("/ImageSequence");
        imageFolder = exportFolder.handle.makeSubFolder(QStringLiteral("ImageSequence"), 0777);
    }
    if (parent.isValid() && !imageFolder.isValid())
        error = errno;
    if (!imageFolder.isValid()) {
        reportError(kAnimationStep, fileErrorLine(tried, error));
        if (exportFolder.handle.isValid())
            removeExport(parent, exportFolder, FolderHandle());
        HDRProgressThread::progress(kAnimationStep, 1.0f);
        return false;
    }
    // Whether the chosen folder still shows the export's own folder under its name.
    const auto stillInPlace = [&] { return parent.holds(exportFolder.name, exportFolder.handle); };

    // A frame the writer could not write (it reported why) fails the export: no page shows missing frames.
    const CropData* used = crop.data.bValid || !crop.data.strText.isEmpty() ? &crop.data : nullptr;
    bool framesWritten = true;
    bool inPlace = true;
    for (int n = 0; n < animation::kFrameCount && framesWritten && inPlace; ++n) {
        animation::composeFrame(n, image.before, image.after, image.width, image.height, composition.get());
        if (m_frameObserver)
            m_frameObserver(n, composition.get(), image.width, image.height, used);
        animation::renderWebFrame(composition.get(), image.width, image.height, frameSize, frame.get());
        framesWritten = writeImageFile(
            OutputTarget::inFolder(imageFolder, QString::asprintf("%04d.jpg", n)), frame.get(),
            static_cast<unsigned int>(quality), false, frameSize.width(), frameSize.height(), QString(), used);
        inPlace = stillInPlace();
        HDRProgressThread::progress(kAnimationStep, float(n + 1) / animation::kFrameCount * 0.995f);
    }
    bool written = framesWritten && inPlace;
    if (written) {
        animation::WebPage page;
        page.pageTitle = QStringLiteral("%1 %2 - %3")
                             .arg(programName(), QCoreApplication::translate("Program", "ORVANE VERSION_PRO"),
                                  QStringLiteral("V1.14.02132"));
        page.headline = animation::subtitle(title, author);
        page.date = now.date().toString();
        page.time = now.time().toString();
        page.creditText = tr("Erstellt mit");
        page.homepage = m_host->homepageUrl();
        const OutputTarget pageFile = OutputTarget::inFolder(exportFolder.handle, QStringLiteral("Web.html"));
        written = writePage(pageFile, animation::webPageText(page), &error);
        if (!written)
            reportError(kAnimationStep, fileErrorLine(pageFile.path, error));
    }
    if (written) {
        // Finished: the folder gets the mode any new folder of the user gets (with the group bit it took from
        // a group folder it was made in, so what is made in it later keeps the group), and it is still the
        // one under the name the page is opened by. A disk that keeps no modes (GVfs) keeps the one it shows,
        // which fails nothing.
        struct stat made {};
        const unsigned groupBit = ::fstat(exportFolder.handle.fd(), &made) == 0 ? (made.st_mode & S_ISGID) : 0u;
        if (FolderHandle::chmodFd(exportFolder.handle.fd(), newFolderMode() | groupBit) != 0 &&
            !FolderHandle::lacksCall(errno))
            error = errno;
        written = error == 0 && stillInPlace();
        inPlace = written;
    }
    if (!inPlace && framesWritten)
        reportError(kAnimationStep, fileErrorLine(exportFolder.path, error));
    if (!written)
        removeExport(parent, exportFolder, imageFolder);
    HDRProgressThread::progress(kAnimationStep, 1.0f);
    if (written)
        m_urlOpener(QUrl::fromLocalFile(exportFolder.path + QStringLiteral("/Web.html")));
    return written;
}

// ---- exposure series ------------------------------------------------------------------------------------------

QString CResultOutput::exposureSeriesPath(const QString& given) {
    if (!given.isEmpty())
        return QFileInfo(given).suffix().isEmpty() ? withFilterEnding(given, QStringLiteral("TIFF 16-Bit (*.tiff)"))
                                                   : given;
    const QString resultFolder = m_host->resultFolder();
    QString selectedFilter = QStringLiteral("TIFF 16-Bit (*.tiff)");
    QString path = IDialogSeam::current()->getSaveFileName(
        m_host->dialogParent(), tr("Belichtungsreihe exportieren"),
        dialogStartFolder(resultFolder) + QLatin1Char('/') + resultFileName(),
        QStringLiteral("TIF 8-Bit (*.tif)") + QStringLiteral(";;TIFF 16-Bit (*.tiff)"), &selectedFilter,
        QFileDialog::DontConfirmOverwrite); // the chosen name itself is never written; its files are asked about
    if (path.isEmpty())
        return QString();
    path = withFilterEnding(path, selectedFilter);
    if (resultFolder.isEmpty())
        saveLastSetting(path, QStringLiteral("lastDialogPath"), true);
    return path;
}

bool CResultOutput::startExternalEditor(const QStringList& files) {
    const QString editor = externalEditor();
    if (editor.isEmpty())
        return false;
    if (HDRStatistic* stats = statistic())
        stats->add(QStringLiteral("m_iExposureSeriesExported"), 1);
    return startProgramDetached(QDir::toNativeSeparators(editor), files);
}

void CResultOutput::createExposureSeries(const QString& givenPath) {
    WorkingImage image;
    if (!workingImage("createExposureSeries", &image))
        return;

    IDialogSeam::Choice choice;
    choice.icon = QMessageBox::Question;
    choice.text = QCoreApplication::translate("CExposureSeries", "Belichtungsreihe erzeugen");
    choice.informativeText =
        QCoreApplication::translate("CExposureSeries", "Wie viele Belichtungen soll die Belichtungsreihe beinhalten?");
    choice.buttons << QCoreApplication::translate("CExposureSeries", "Drei (-2, 0 EV, +2)")
                   << QCoreApplication::translate("CExposureSeries", "Fünf (-2 .. 0 EV .. +2)")
                   << QCoreApplication::translate("CExposureSeries", "Neun (-4 .. 0 EV .. +4)");
    choice.styleSheet = WidgetHost::resolveStyleSheet(QString::fromLatin1(kCountBoxSheet));
    choice.topLeft = m_host->windowCentre() - QPoint(315, 50);
    const int answer = IDialogSeam::current()->choose(m_host->dialogParent(), choice);
    const int counts[] = {3, 5, 9};
    if (answer < 0 || answer > 2)
        return;
    const std::vector<float> exponents = animation::seriesExponents(counts[answer]);
    const int n = static_cast<int>(exponents.size());

    const QString path = exposureSeriesPath(givenPath);
    if (path.isEmpty())
        return;
    QStringList names;
    for (int k = 1; k <= n; ++k)
        names << animation::seriesFileName(path, k);
    // The series' folder is held from here: the names are asked about, and written, in the folder looked at.
    SeriesFiles series(path);
    const int existing =
        filesToReplace(series, names, QCoreApplication::translate("ProgressWindowTitle", "Belichtungsreihe erzeugen"));
    if (existing < 0 || !confirmReplaceFiles(existing))
        return;

    const float compression = m_host->compressionRelativeValue();
    const bool switched = switchToFullSize(m_host);
    QStringList files;
    bool allWritten = true;
    {
        HDRProgressThread progress(1, 0);
        // The writer's lines (step 4) reach the log, so a failed file holds the window open.
        HDRProgressThread::registerStep(kWriterStep, false);
        HDRProgressThread::registerStep(kSeriesStep, true);
        HDRProgressThread::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Belichtungsreihe erzeugen"));
        HDRProgressThread::message(kSeriesStep, tr("Belichtungsreihe wird erzeugt."), 0, 0.0f);

        // The full-size recomputation made new buffers: read the working image again.
        std::unique_ptr<quint16[]> target;
        if (workingImage("createExposureSeries", &image))
            target = animation::allocateWords(std::size_t(image.width) * std::size_t(image.height) * 3);
        if (!target) {
            reportError(kSeriesStep, writerNoMemoryText());
            allWritten = false;
        } else {
            const std::size_t count = std::size_t(image.width) * std::size_t(image.height) * 3;
            for (int k = 1; k <= n && allWritten; ++k) {
                m_host->setCompressionRelativeValue(n > 1 ? float(k - 1) / float(n - 1) : 0.0f);
                animation::applyToneCurve(animation::toneCurve(exponents[k - 1]), image.after, target.get(), count);
                const QString file = animation::seriesFileName(path, k);
                allWritten = series.isOpen(file) && writeImageFile(series.target(file), target.get(), 100, false,
                                                                   image.width, image.height, QString(), nullptr);
                printLine(QStringLiteral("Exportiere ") + file);
                HDRProgressThread::progress(kSeriesStep, float(k) / float(n));
                files << QDir::toNativeSeparators(file);
            }
            allWritten = series.finish(allWritten);
        }
        HDRProgressThread::progress(kSeriesStep, 1.0f);
    }
    m_host->setCompressionRelativeValue(compression);
    if (switched)
        m_host->togglePreviewModeButton();
    if (allWritten)
        startExternalEditor(files);
}

void CResultOutput::exportExposureSeries(const QString& givenPath) {
    CExposureSeries* series = CExposureSeries::current();
    if (!series || series->m_exposures.isEmpty()) {
        printLine(QStringLiteral("exportExposureSeries: no series"));
        return;
    }
    const QString path = exposureSeriesPath(givenPath);
    if (path.isEmpty())
        return;
    QStringList names;
    for (int k = 1; k <= series->m_exposures.size(); ++k)
        names << animation::seriesFileName(path, k);
    // The series' folder is held from here: the names are asked about, and written, in the folder looked at.
    SeriesFiles seriesFiles(path);
    const int existing = filesToReplace(
        seriesFiles, names, QCoreApplication::translate("ProgressWindowTitle", "Belichtungsreihe exportieren"));
    if (existing < 0 || !confirmReplaceFiles(existing))
        return;
    const bool switched = switchToFullSize(m_host);
    QStringList files;
    bool allWritten = true;
    {
        HDRProgressThread progress(1, 0);
        HDRProgressThread::registerStep(kWriterStep, false);
        HDRProgressThread::message(kWriterStep, tr("Belichtungsreihe wird exportiert."), 0);
        HDRProgressThread::setTitle(
            QCoreApplication::translate("ProgressWindowTitle", "Belichtungsreihe exportieren"));
        HDRProgressThread::progress(kWriterStep, 0.0f);

        series = CExposureSeries::current();
        const QString master = series && series->m_pMaster ? series->m_pMaster->FilePath() : QString();
        const int count = series ? series->m_exposures.size() : 0;
        const bool full = MP_UI_GetPreviewScale() < 1.0f;
        for (int i = 0; i < count && allWritten; ++i) {
            const CExposure* exposure = series->m_exposures.at(i);
            const QString file = animation::seriesFileName(path, i + 1);
            bool written = false;
            if (exposure && seriesFiles.isOpen(file)) {
                // Each picture's own buffers with their own size, so nothing is read past them.
                const quint16* rgb = full ? exposure->m_pImage : exposure->m_pPreviewImage;
                const int width = full ? exposure->m_iWidth : exposure->m_iPreviewWidth;
                const int height = full ? exposure->m_iHeight : exposure->m_iPreviewHeight;
                const quint16* weights = full ? exposure->m_pWeightMap : exposure->m_pPreviewWeightMap;
                const qint16* masks = full ? exposure->m_pMaskMap : exposure->m_pPreviewMaskMap;
                written = writeExposureFile(seriesFiles.target(file), rgb, weights, masks,
                                            static_cast<unsigned>(qMax(0, width)),
                                            static_cast<unsigned>(qMax(0, height)), i != 0, master);
            }
            allWritten = written;
            printLine(QStringLiteral("Exportiere ") + file);
            HDRProgressThread::progress(kWriterStep, float(i + 1) / float(count));
            files << QDir::toNativeSeparators(file);
        }
        allWritten = seriesFiles.finish(allWritten);
        HDRProgressThread::progress(kWriterStep, 1.0f);
    }
    if (switched)
        m_host->togglePreviewModeButton();
    if (allWritten)
        startExternalEditor(files);
}
