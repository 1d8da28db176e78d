/*
 * Takes the finished picture out of the program, as a file, to another program or on paper, and
 * opens the help document. Saving and sending share saveResultImage, which settles the target and
 * the preview question before saveResultImageToPath writes; sending passes a path in the hand-off
 * folder and starts the other program only after a successful write. Printing bypasses the file
 * and turns the current result source into an 8-bit page image. Questions go through IDialogSeam,
 * while program starts, the print dialog and link opening are functions held as members.
 */
#include "program/CResultOutput.h"
#include "program/ResultOutputSupport.h"

#include "engine/mp_program_file.h"
#include "engine/mp_settings.h"
#include "gui/widgets/dialog_seam.h"
#include "gui/widgets/hdr_progress.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/HDRStatistic.h"
#include "model/services/HandOffFolder.h"
#include "model/services/IMainWindowServices.h"
#include "pipeline/LastSaveSettings.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>

#include <cstdio>
#include <memory>
#include <new>


using namespace result_output;

// The first usable candidate wins: the folder from the options, the last dialog folder, the folder
// of the first exposure, then the user's pictures folder. The options folder is taken as given;
// the next two count only if they exist on disk.
QString CResultOutput::dialogStartFolder(const QString& optionsFolder) {
    if (!optionsFolder.isEmpty())
        return optionsFolder;
    const QString last = loadLastSetting(QStringLiteral("lastDialogPath"));
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const CExposureSeries* series = CExposureSeries::current();
    if (series && !series->m_exposures.isEmpty() && series->m_exposures.first()) {
        // The test for an empty path is needed because QDir takes an empty path as the working
        // folder, which exists.
        const QFileInfo picture(series->m_exposures.first()->FilePath());
        if (!picture.filePath().isEmpty() && picture.absoluteDir().exists())
            return picture.absolutePath();
    }
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

CResultOutput::CResultOutput(IResultOutputHost* host)
    : m_host(host),
      m_launcher([](const QString& program, const QStringList& arguments) {
          // A detached program lives on after this one ends; the return value only tells whether
          // it could be started.
          return QProcess::startDetached(program, arguments);
      }),
      m_printDialog([](QPrinter* printer) {
          QPrintDialog dialog(printer);
          return dialog.exec() == QDialog::Accepted;
      }),
      m_urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      m_clock([] { return QDateTime::currentDateTime(); }) {}

// Takes the first ending of the filter: "/a/bild" with "TIFF (*.tif *.tiff)" becomes
// "/a/bild.tif". A name that has an ending, even "bild.v2", stays as typed, and so does any name
// under a filter without a concrete ending, such as "(*)".
QString CResultOutput::withFilterEnding(const QString& path, const QString& selectedFilter) {
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    static const QRegularExpression pattern(QStringLiteral("\\*(\\.[A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(selectedFilter);
    if (!match.hasMatch())
        return path;
    // A name that ends in a dot already asks for an ending; do not double the dot.
    QString base = path;
    if (base.endsWith(QLatin1Char('.')))
        base.chop(1);
    return base + match.captured(1);
}

bool CResultOutput::confirmReplace(const QString& path) {
    IDialogSeam::Question question;
    question.icon = QMessageBox::Warning;
    question.title = tr("Warnung");
    question.text = tr("Die Datei \"%1\" existiert bereits. Ersetzen?").arg(QFileInfo(path).fileName());
    question.acceptText = tr("Ja");
    question.rejectText = tr("Nein");
    return IDialogSeam::current()->ask(m_host->dialogParent(), question) == IDialogSeam::Answer::Accept;
}

bool CResultOutput::confirmReplaceFiles(int existing) {
    // Nothing would be replaced, so no question is shown and the caller may go on.
    if (existing == 0)
        return true;
    IDialogSeam::Question question;
    question.icon = QMessageBox::Warning;
    question.title = tr("Warnung");
    // Qt puts the count in place of %n and picks the singular or plural form of the translation by
    // it.
    question.text = tr("%n Datei(en) existieren bereits. Ersetzen?", nullptr, existing);
    question.acceptText = tr("Ja");
    question.rejectText = tr("Nein");
    return IDialogSeam::current()->ask(m_host->dialogParent(), question) == IDialogSeam::Answer::Accept;
}

bool CResultOutput::completeWithFilterEnding(QString& path, const QString& selectedFilter) {
    // The dialog does not add the filter's ending to a name typed without one. Only a file (or a link) at the
    // completed name is offered for replacing; a folder there is never replaced, the write refuses it.
    const QString completed = withFilterEnding(path, selectedFilter);
    // A completed name is one the save dialog never saw, so it could not have asked about
    // replacing it. On a refusal the caller's path stays as it was.
    if (completed != path && replacesAFile(completed) && !confirmReplace(completed))
        return false;
    path = completed;
    return true;
}

// An empty path means the user is asked for the crop and the name; a given path skips both. False
// stands for a cancelled save as well as for a failed one.
bool CResultOutput::saveResultImage(const QString& givenPath, bool sendTo) {
    IDialogSeam* dialogs = IDialogSeam::current();
    QString path = givenPath;
    CropResult crop;
    bool haveCrop = false;

    if (path.isEmpty()) {
        // The crop comes before the file name, so leaving it ends the save without a file dialog.
        if (m_host->isPostProcessingDockVisible()) {
            crop = m_host->execCrop();
            if (crop.status != 0)
                return false;
            haveCrop = true;
        }
        const QString resultFolder = m_host->resultFolder();
        const QString startFolder = dialogStartFolder(resultFolder);
        // Passed in as the filter of the last saved format and changed by the dialog to the one
        // chosen, which then supplies a missing ending.
        QString selectedFilter = preselectedFilter(lastSavedFormatIndex());
        path = dialogs->getSaveFileName(m_host->dialogParent(), tr("Ergebnisbild speichern"),
                                        startFolder + QLatin1Char('/') + resultFileName(), saveDialogFilterList(),
                                        &selectedFilter);
        if (path.isEmpty())
            return false;
        if (!completeWithFilterEnding(path, selectedFilter))
            return false;
        // Remembered only when the options name no folder, because dialogStartFolder would prefer
        // that one anyway. Sending does not touch it.
        if (resultFolder.isEmpty() && !sendTo)
            saveLastSetting(path, QStringLiteral("lastDialogPath"), true);
    }

    // A folder at the name: the writer refuses it with its reason at once, and a save that cannot happen
    // computes nothing again at full size first.
    const QFileInfo target(path);
    // isDir follows links, so a link to a folder has to be excluded explicitly; it goes on like a
    // file name.
    const bool folderAtName = target.isDir() && !target.isSymLink();
    bool previewSwitchedOff = false;
    if (!folderAtName && previewQuestionNeeded()) {
        IDialogSeam::Question question;
        question.icon = QMessageBox::Question;
        question.title = tr("Warnung");
        question.text = sendTo ? tr("Preview-Modus! Neu berechnen für SendTo?") : tr("Preview-Modus! Neu berechnen?");
        question.acceptText = tr("Ja");
        question.rejectText = tr("Nein");
        question.acceptDefault = true;
        // Declining does not cancel the save: the picture is then written in preview mode. The
        // flag records what the toggle reports, so preview is switched back on below only if it
        // was really switched off here.
        if (dialogs->ask(m_host->dialogParent(), question) == IDialogSeam::Answer::Accept)
            previewSwitchedOff = m_host->togglePreviewModeButton();
    }

    bool written = false;
    {
        // Ends (and shows a writer's error to the user) before the preview size is computed again.
        HDRProgressThread progress(1, 0);
        // Null when no crop was asked for. Otherwise it points into crop, which outlives the
        // write.
        const CropData* used = haveCrop ? &crop.data : nullptr;
        written = saveResultImageToPath(path, used, sendTo);
    }
    // Restores the user's preview mode after a failed write too.
    if (previewSwitchedOff)
        m_host->togglePreviewModeButton();
    return written;
}

bool CResultOutput::saveResultImageAndSendTo(const QString& program) {
    const QString folder = HandOffFolder::path();
    if (folder.isEmpty()) {
        printLine(QStringLiteral("Hand-off folder not usable"));
        return false;
    }
    HandOffFolder::empty(folder);
    // The file name is appended without a separator, so the folder path has to end in one.
    const QString path = folder + resultFileName() + QStringLiteral(".tiff");
    QFile::remove(path);

    // The path is not empty, so neither the crop nor the file dialog appears; the preview question
    // still can.
    const bool written = saveResultImage(path, true);
    if (HDRStatistic* stats = statistic())
        stats->add(QStringLiteral("m_iImagesExported"), 1);
    // The other program gets the file only when it was written completely.
    if (!written)
        return false;
    // The path travels as one entry of an argument list, so blanks in it need no quoting.
    return startProgramDetached(QDir::toNativeSeparators(program), {QDir::toNativeSeparators(path)});
}

// The chooser is opened at most once. If the user leaves it without a choice, the answer is empty
// and sendResultImageTo stops before anything is written.
QString CResultOutput::externalEditor() {
    QString editor = m_host->selectedExternalEditor();
    if (editor.isEmpty()) {
        m_host->chooseExternalEditor();
        editor = m_host->selectedExternalEditor();
    }
    return editor;
}

bool CResultOutput::sendResultImageTo() {
    const QString editor = externalEditor();
    if (editor.isEmpty())
        return false;
    return saveResultImageAndSendTo(editor);
}

bool CResultOutput::sendResultImageToKestova() {
    // Unlike the external editor, a missing choice opens no chooser here.
    const QString program = m_host->selectedSiblingApplication();
    if (program.isEmpty())
        return false;
    return saveResultImageAndSendTo(program);
}

bool CResultOutput::startProgramDetached(const QString& program, const QStringList& arguments) {
    // Checked at the moment of the start: the file may have changed since it was chosen.
    const QFileInfo info(program);
    // An absolute path is required because a bare name would be searched for in the system's
    // program folders and might start something else. isFile is needed beside isExecutable, since
    // folders can carry the execute permission too.
    if (program.isEmpty() || !info.isAbsolute() || !info.exists() || !info.isFile() || !info.isExecutable()) {
        printLine(QStringLiteral("Program not started: ") + program);
        return false;
    }
    return m_launcher(program, arguments);
}

// A square picture counts as portrait.
QPageLayout::Orientation CResultOutput::pageOrientation(int width, int height) {
    return width > height ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// Reads three 16-bit samples per pixel, rows without padding, and keeps the high byte of each. A
// null image stands for an empty source as well as for lack of memory.
QImage CResultOutput::pageImage(const ResultSource& source) {
    if (!source.pixels || source.width <= 0 || source.height <= 0)
        return QImage();
    QImage image;
    try {
        image = QImage(source.width, source.height, QImage::Format_ARGB32);
    } catch (const std::bad_alloc&) {
        return QImage();
    }
    // Qt can report a failed allocation by a null image instead of an exception, so both are
    // handled.
    if (image.isNull())
        return QImage();
    const quint16* in = source.pixels;
    for (int y = 0; y < source.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Widened before multiplying: at 30000 x 30000 pixels the offset nears 2.7 thousand
        // million, beyond a 32-bit int.
        const quint16* p = in + static_cast<qint64>(y) * source.width * 3;
        // Samples 65535, 32768 and 255 become 255, 128 and 0, giving the opaque pixel 0xffff8000.
        for (int x = 0; x < source.width; ++x, p += 3)
            row[x] = 0xff000000u | (QRgb(p[0] >> 8) << 16) | (QRgb(p[1] >> 8) << 8) | QRgb(p[2] >> 8);
    }
    return image;
}

// Returns the rectangle that was painted, or a null one when nothing was, which printResultImage
// turns into its success value.
QRect CResultOutput::paintResultPage(QPaintDevice* device, const QImage& picture) {
    if (!device || picture.isNull())
        return QRect();
    // 15 screen pixels at 96 dpi, in the device's own units.
    const int marginX = qRound(15.0 * device->logicalDpiX() / 96.0);
    // Worked out separately because a printer's resolution may differ by direction. At 600 dpi, 15
    // * 600 / 96 = 93.75 is rounded to 94.
    const int marginY = qRound(15.0 * device->logicalDpiY() / 96.0);
    QPainter painter(device);
    if (!painter.isActive())
        return QRect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRect viewport = painter.viewport();
    const QSize area(viewport.width() - 2 * marginX, viewport.height() - 2 * marginY);
    // On a very small page the margins can use up all the space, leaving nothing to scale into.
    if (area.width() <= 0 || area.height() <= 0)
        return QRect();
    // Only the size is computed here; drawImage scales while painting, so no second large image is
    // needed. A picture of 6000 x 4000 in an area of 4800 x 6000 becomes 4800 x 3200, and a small
    // one is enlarged. It sits at the top left margin, not in the centre.
    const QSize size = picture.size().scaled(area, Qt::KeepAspectRatio);
    const QRect target(viewport.topLeft() + QPoint(marginX, marginY), size);
    painter.drawImage(target, picture);
    painter.end();
    return target;
}

bool CResultOutput::printResultImage() {
    QPrinter printer(QPrinter::HighResolution);
    const ResultSource source = currentResultSource();
    // Set before the dialog opens, so the user sees the matching orientation and can still change
    // it.
    printer.setPageOrientation(pageOrientation(source.width, source.height));
    if (!m_printDialog(&printer))
        return false;
    // Built only after the dialog was accepted, so cancelling costs no memory for the page image.
    const QImage picture = pageImage(source);
    if (picture.isNull()) {
        IDialogSeam::Question box;
        box.icon = QMessageBox::Warning;
        box.title = tr("Warnung");
        box.text = tr("Nicht genug Arbeitsspeicher vorhanden.");
        box.rejectText = tr("Ok");
        IDialogSeam::current()->ask(m_host->dialogParent(), box);
        return false;
    }
    return paintResultPage(&printer, picture).isValid();
}

// Tries the document of the given locale, then the British English one. If neither exists, the
// path for the locale itself comes back, so the caller can still log which document was wanted.
// The exists pointer may be null.
QString CResultOutput::helpDocumentPath(const QString& programFolder, const QString& locale, bool* exists) {
    const auto documentOf = [&programFolder](const QString& name) {
        return programFolder + QStringLiteral("/help/orvanehelp3_") + name + QStringLiteral(".pdf");
    };
    const QString own = documentOf(locale);
    for (const QString& candidate : {own, documentOf(QStringLiteral("en_GB"))}) {
        if (QFileInfo(candidate).isFile()) {
            if (exists)
                *exists = true;
            return candidate;
        }
    }
    if (exists)
        *exists = false;
    return own;
}

QString CResultOutput::openHelp() {
    if (HDRStatistic* stats = statistic())
        stats->add(QStringLiteral("m_iHelpOpened"), 1);
    bool exists = false;
    const QString path =
        helpDocumentPath(MP_ProgramFolderPath(), CApplicationSettings::instance()->locale, &exists);
    printLine(QStringLiteral("Öffne: ") + path);
    // The empty answer tells the caller that no document was found; the path looked for is already
    // in the log.
    if (!exists)
        return QString();
    // fromLocalFile encodes characters such as # and %, which would otherwise be read as parts of
    // a URL. The opener's answer is not used, so the returned path means that the document exists,
    // not that a viewer came up.
    m_urlOpener(QUrl::fromLocalFile(path));
    return path;
}
