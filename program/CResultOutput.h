// The main window's output commands: saving the result picture through the save dialog, handing a TIFF
// copy of it to an external editor or a sibling program, printing it, opening the help document, and the
// sequence outputs: the depth map as a grey picture, the before/after animation as a movie or a web page,
// and an exposure series for an external HDR editor (synthesised by tone curves or exported).
//
// The window owns one CResultOutput and forwards its actions to it. Everything the commands need of the
// window and of its windows and docks comes through IResultOutputHost; file dialogs and questions go
// through IDialogSeam. Everything runs on the interface thread.
#pragma once

#include "pipeline/CropData.h"
#include "pipeline/ResultSave.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QPageLayout>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QPaintDevice;
class QPrinter;
class QWidget;

// What the output commands ask of the main window. Every operation has the answer of a window whose part is
// missing, so the window overrides only what it has.
class IResultOutputHost {
public:
    virtual ~IResultOutputHost() = default;

    // The parent of the dialogs and question boxes (may be null).
    virtual QWidget* dialogParent() { return nullptr; }
    // Whether the post-processing dock is shown: the save dialog then runs the crop dialog first.
    virtual bool isPostProcessingDockVisible() const { return false; }
    // Runs the crop window's modal crop dialog. Without a crop window: accepted, no crop.
    virtual CropResult execCrop() {
        CropResult result;
        result.status = 0;
        return result;
    }
    // The options' default result folder; empty without an options window or when none is set.
    virtual QString resultFolder() const { return QString(); }
    // The options' external editor program; empty when none is chosen or there is no options window.
    virtual QString selectedExternalEditor() const { return QString(); }
    // Lets the user choose the external editor in the options' program chooser, then applies and saves the
    // options. Nothing without an options window.
    virtual void chooseExternalEditor() {}
    // Clicks the preview's preview-mode button, whose toggle switches the preview mode and recomputes the
    // series and the post-processing at the new size. False when there is no such button.
    virtual bool togglePreviewModeButton() { return false; }
    // The program of the sibling chosen in the send-to combo box; empty without a current entry.
    virtual QString selectedSiblingApplication() const { return QString(); }
    // The HDR operator dock's "Kompression" slider as a relative value, and setting it without any signal
    // (nothing is recomputed). Nothing without the dock.
    virtual float compressionRelativeValue() const { return 0.0f; }
    virtual void setCompressionRelativeValue(float value) { (void)value; }
    // The program's home-page address (without "http://").
    virtual QString homepageUrl() const { return QString(); }
    // The centre of the main window on the screen (where the series count box is placed).
    virtual QPoint windowCentre() const { return QPoint(); }
};

class CResultOutput {
public:
    Q_DECLARE_TR_FUNCTIONS(CResultOutput)

public:
    // Starts a program detached with its arguments; true when it started.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;
    // Runs the print dialog on the printer; true when the user chose to print.
    using PrintDialog = std::function<bool(QPrinter* printer)>;
    // Opens a local document with the system's viewer.
    using UrlOpener = std::function<bool(const QUrl& url)>;
    // The current local date and time (names of the animation outputs, the web page's date line).
    using Clock = std::function<QDateTime()>;
    // Test hook: sees each animation frame's composition (working size, 16-bit RGB) and the crop settings it
    // is written with.
    using FrameObserver = std::function<void(int frame, const quint16* composition, int width, int height,
                                             const CropData* crop)>;

    // host: not owned; must outlive this object. The launcher, print dialog and opener are the real ones
    // until replaced.
    explicit CResultOutput(IResultOutputHost* host);

    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    void setPrintDialog(PrintDialog dialog) { m_printDialog = std::move(dialog); }
    void setUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setFrameObserver(FrameObserver observer) { m_frameObserver = std::move(observer); }

    // Saves the result picture. An empty path asks for one (crop dialog first when the post-processing dock
    // is shown, then the save dialog); sendTo marks a hand-off copy (no dialogs, no format memory, the
    // send-to wording of the preview-mode question). True only when the file was written completely.
    bool saveResultImage(const QString& path = QString(), bool sendTo = false);
    // Writes the result as "<series name>.tiff" into the emptied hand-off folder and starts the program
    // with that file, only when the file was written. True when the program started.
    bool saveResultImageAndSendTo(const QString& program);
    // Sends to the options' external editor, letting the user choose one first when none is set.
    bool sendResultImageTo();
    // Sends to the sibling program chosen in the send-to combo box.
    bool sendResultImageToKestova();
    // Starts program with the arguments, detached and without a shell, only when program is an existing
    // regular executable file at this moment. True when it started.
    bool startProgramDetached(const QString& program, const QStringList& arguments);
    // Prints the result picture after the print dialog; a picture that cannot be had gives the memory
    // warning. True when a page was printed.
    bool printResultImage();
    // Counts the opening and opens the help document of the current locale (the English one when it is
    // missing), printing "Öffne: " and the path. Returns the path opened, empty when no document exists.
    QString openHelp();

    // Asks for a file and writes the current series' depth map as a grey picture (its green values in all
    // three channels). Without a depth map it prints a line and tells the user that one needs a focus series.
    void saveDepthMap();
    // The before/after wipe of the working image in fourteen frames, written as an 800 x 600 JPEG movie
    // (".mov") and opened with the system's player. A name completed with ".mov" that exists is asked about
    // first. True when the movie was written completely; a frame that fails fails the movie.
    bool saveAnimationVideo(int quality, const QString& author, const QString& title);
    // The same fourteen frames as a new folder of its own (never one that exists) with the frames and the
    // page "Web.html", opened in the browser. True when the page was written completely; a failed export
    // leaves no folder behind.
    bool saveWebAnimation(int quality, const QString& author, const QString& title);
    // Writes 3, 5 or 9 tone-curve variants of the result (the count is asked) and starts the external
    // editor with them when every file was written. An empty path asks for one. When files of the series
    // exist, the user is asked once whether to replace them; No writes nothing.
    void createExposureSeries(const QString& path = QString());
    // Writes the series' pictures with their weight and mask planes and starts the external editor with
    // them when every file was written. An empty path asks for one. Existing files are asked about as above.
    void exportExposureSeries(const QString& path = QString());

    // programFolder + "/help/orvanehelp3_" + locale + ".pdf", else the en_GB document; the locale's path
    // when neither exists (exists then false).
    static QString helpDocumentPath(const QString& programFolder, const QString& locale, bool* exists);

    // Where a file dialog starts: the options' folder for its purpose when one is set, else the folder of the
    // last file dialog, else the folder of the current series' first picture, else the user's pictures folder.
    static QString dialogStartFolder(const QString& optionsFolder);
    // The name of the saved file: the ending of the chosen filter (its first pattern) is appended to a
    // name without an ending; other names stay as they are.
    static QString withFilterEnding(const QString& path, const QString& selectedFilter);
    // The page orientation of a picture: landscape when it is wider than high.
    static QPageLayout::Orientation pageOrientation(int width, int height);
    // The result pixels (16-bit RGB) as an ARGB32 picture of its own; null when the pixels are missing or
    // the memory cannot be had.
    static QImage pageImage(const ResultSource& source);
    // Paints the picture on the device, as large as fits inside a margin of 15/96 inch on each side, keeping
    // its aspect ratio, at the top left of that area. Returns the rectangle painted (device pixels).
    static QRect paintResultPage(QPaintDevice* device, const QImage& picture);

private:
    // Asks whether the file at path may be replaced ("Die Datei … existiert bereits. Ersetzen?"); true on Yes.
    bool confirmReplace(const QString& path);
    // Asks once whether `existing` files may be replaced; true when there are none or on Yes.
    bool confirmReplaceFiles(int existing);
    // Completes a typed name with the filter's ending, asking before an existing file would be replaced.
    // False when the user declined.
    bool completeWithFilterEnding(QString& path, const QString& selectedFilter);
    // The target of an exposure series: the given path, else the one the save dialog returns (empty when
    // cancelled). A path without an ending gets the filter's ending.
    QString exposureSeriesPath(const QString& given);
    // The options' external editor; when none is set the user chooses one first. Empty when none was chosen.
    QString externalEditor();
    // Starts the external editor (chosen by the user first when none is set) with the written files, and
    // counts the export. False when there is no editor or it did not start.
    bool startExternalEditor(const QStringList& files);

    IResultOutputHost* m_host;
    Launcher m_launcher;
    PrintDialog m_printDialog;
    UrlOpener m_urlOpener;
    Clock m_clock;
    FrameObserver m_frameObserver;
};
