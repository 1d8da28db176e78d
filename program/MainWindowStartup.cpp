// The main window's share of start-up: shortcuts from the shortcut file, the textures of the offered
// operators, and what reaches the window from outside (the command line, a later start's hand-over and
// drops).
#include "program/HDRMainWindow.h"

#include "app/project/CProjectStore.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "gui/tools/geometry_painter.h"
#include "gui/viewers/hdr_image_preview.h"
#include "gui/widgets/dialog_seam.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/shortcut_settings.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

std::function<void(const char*, const QStringList&)> HDRMainWindow::s_externalOpenRecorder;

namespace {

// Image endings in the order they are tried (compared ignoring letter case).
const char* const kImageExtensions[] = {
    ".ppm", ".pfm", ".jpg", ".jpe", ".jpeg", ".jif", ".tiff", ".tif", ".tif32", ".bmp", ".png", ".psd", ".pcx",
    ".tga", ".exr", ".hdr", ".cr2", ".crw", ".raf", ".fff", ".3fr", ".dng", ".kdc", ".dcr", ".mrw", ".nef", ".nrw",
    ".nrf", ".orf", ".rw2", ".raw", ".rwl", ".pef", ".srw", ".sr2", ".srf", ".pcd", ".koa", ".iff", ".lbm", ".pict",
    ".pct", ".pic", ".sgi"};
static_assert(sizeof(kImageExtensions) / sizeof(kImageExtensions[0]) == 44, "44 image endings");

const char* const kProjectExtension = ".orvaneProject";
const char* const kRawToken = "-rawdevelopment ";

// The positions in lower where the ending closes a path: a blank or the end of the text follows it.
QList<int> pathEnds(const QString& lower, const QString& extension) {
    QList<int> ends;
    for (int at = lower.indexOf(extension); at >= 0; at = lower.indexOf(extension, at + 1)) {
        const int after = at + extension.size();
        if (after == lower.size() || lower.at(after) == ' ')
            ends << at;
    }
    return ends;
}

// The text in small letters, character for character: every position of the result is the position of the
// same character in the text (QString::toLower may turn one character into two, "İ" for one).
QString lowerInPlace(const QString& text) {
    QString lower = text;
    for (QChar& c : lower)
        c = c.toLower();
    return lower;
}

// The export module's private import folder, found as the module finds it: "TarvikImport" in the user's
// runtime folder when that is a folder of the user's closed to others, else in the user's cache folder.
QString pluginImportFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    QString base;
    if (runtime.startsWith('/') && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) {
        base = QFile::decodeName(runtime);
    } else {
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        base = cache.startsWith('/') ? QFile::decodeName(cache) : QDir::homePath() + "/.cache";
    }
    return QDir::cleanPath(base + "/TarvikImport");
}

// The picture the export module handed over is its copy, made for this one opening: once the window has
// opened it (or failed to), it goes. Only a plain ".ppm" or ".pfm" file of the user's directly inside the
// module's import folder, itself a folder of the user's closed to others, is ever removed.
void removeHandedOverPicture(const QString& path) {
    if (!path.endsWith(".ppm", Qt::CaseInsensitive) && !path.endsWith(".pfm", Qt::CaseInsensitive))
        return;
    const QString folder = QFileInfo(pluginImportFolder()).canonicalFilePath();
    const QFileInfo picture(path);
    if (folder.isEmpty() || QFileInfo(picture.absolutePath()).canonicalFilePath() != folder)
        return;
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return;
    const QString file = folder + '/' + picture.fileName();
    const QByteArray encoded = QFile::encodeName(file);
    if (::lstat(encoded.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return;
    if (::unlink(encoded.constData()) == 0)
        std::cout << "Remove File: " << file.toStdString() << std::endl;
}

bool hasImageEnding(const QString& path) {
    for (const char* extension : kImageExtensions)
        if (path.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            return true;
    return false;
}

// The shortcut settings as the geometry painter asks for them.
class PainterShortcuts : public IShortcutFactory {
public:
    explicit PainterShortcuts(CShortcutSettings& settings) : m_settings(settings) {}
    void setGroup(const QString& group) override { m_settings.setGroup(group); }
    QShortcut* createShortcut(const QString& name, QWidget* parent, Qt::KeyboardModifiers modifiers) override {
        return m_settings.createShortcut(name, parent, modifiers);
    }

private:
    CShortcutSettings& m_settings;
};

} // namespace

// ---- shortcuts ----------------------------------------------------------------------------------------------

void HDRMainWindow::applyShortcuts() {
    CShortcutSettings settings(QDir::currentPath() + "/settings/" + "shortcuts.ini");
    settings.setGroup("Menu");
    const struct {
        const char* name;
        QAction* action;
    } menu[] = {{"newProjectAct", newProjectAct},
                {"openProjectAct", openProjectAct},
                {"saveProjectAct", saveProjectAct},
                {"saveProjectAsAct", saveProjectAsAct},
                {"loadImageAct", loadImageAct},
                {"saveResultImageAct", saveResultImageAct},
                {"sendResultImageToAct", sendResultImageToAct},
                {"setUndoAct", setUndoAct},
                {"getUndoAct", getUndoAct},
                {"exitAct", exitAct},
                {"postProcessingAct", postProcessingAct},
                {"rawDevelopmentAct", rawDevelopmentAct},
                {"restoreDefaultWindowStateAct", restoreDefaultWindowStateAct},
                {"propertiesAct", propertiesAct},
                {"batchProcessingAct", batchProcessingAct},
                {"homepageAct", homepageAct},
                {"helpAct", helpAct},
                {"aboutAct", aboutAct},
                {"showInfoAct", showInfoAct},
                {"showExifAct", showExifAct},
                {"showHistogramMenuAct", showHistogramMenuAct},
                {"showFullscreenAct", showFullscreenAct},
                {"frameColorAct", frameColorAct}};
    for (const auto& entry : menu) {
        const QKeySequence sequence = settings.keySequence(entry.name);
        if (!sequence.isEmpty() && entry.action)
            entry.action->setShortcut(sequence);
    }

    settings.setGroup("Other");
    if (m_pPreview) {
        const struct {
            const char* name;
            void (HDRImagePreview::*slot)();
        } zoom[] = {{"zoomIn", &HDRImagePreview::zoomInClicked},
                    {"zoomOut", &HDRImagePreview::zoomOutClicked},
                    {"zoomActualSize", &HDRImagePreview::actualSizeClicked}};
        for (const auto& entry : zoom)
            if (QShortcut* shortcut = settings.createShortcut(entry.name, this))
                connect(shortcut, &QShortcut::activated, m_pPreview, entry.slot);
    }

    // The geometry painter reads its own group.
    if (auto* painter = findChild<CGeometryPainter*>("geometry_painter_window")) {
        PainterShortcuts factory(settings);
        painter->createShortcuts(&factory);
    }
}

// ---- textures -----------------------------------------------------------------------------------------------

void HDRMainWindow::loadTextures() {
    MP_UI_SetTextureWanted(2, 1);
    MP_UI_SetTextureWanted(3, 1);
    const auto numbered = [](const char* stem, int number, int digits) {
        return QString("%1%2.dat").arg(QLatin1String(stem)).arg(number, digits, 10, QLatin1Char('0'));
    };
    loadTextureFile("2d_structure.dat", 2, 993, 993, 6, 0);
    loadTextureFile("2d_cubes.dat", 3, 512, 512, 6, 0);
    const struct {
        const char* stem;
        int firstSlot;
    } sets[] = {{"2d_Fabric", 4}, {"2d_crack", 11}, {"2d_paper", 18}, {"2d_metal", 25}};
    for (const auto& set : sets)
        for (int i = 1; i <= 7; ++i)
            loadTextureFile(numbered(set.stem, i, 2), set.firstSlot + i - 1, 512, 512, 6, 0);
    const int puzzleSize[7][2] = {{1024, 768}, {768, 1024}, {512, 512}, {1024, 1024},
                                  {1024, 768}, {768, 1024}, {512, 512}};
    for (int i = 1; i <= 7; ++i)
        loadTextureFile(numbered("2d_puzzle", i, 1), 32 + i, puzzleSize[i - 1][0], puzzleSize[i - 1][1], 6, 0);
    for (int i = 1; i <= 6; ++i)
        loadTextureFile(numbered("2d_bubble", i, 1), 39 + i, 128, 128, 6, 0);
    std::cout << "Texture Memory: " << MP_GetTextureMemory() / 1048576.0 << " MB" << std::endl;
}

void HDRMainWindow::loadTextureFile(const QString& name, int slot, int width, int height, int bytesPerPixel,
                                    int kind) {
    if (MP_UI_GetTextureWanted(slot) == 0)
        return;
    const qint64 bytes = qint64(width) * qint64(height) * qint64(bytesPerPixel);
    QFile file(QDir::currentPath() + "/textures/" + name);
    // A slot is marked present only with a whole picture in it: a missing or short file leaves it empty. The
    // file is read straight into the slot, without a copy in between.
    bool whole = file.open(QIODevice::ReadOnly) && file.size() >= bytes;
    if (whole) {
        if (MP_UI_AllocTexture(slot, width, height, bytesPerPixel, kind) != 0)
            return;
        MP_RunLock lock; // a running kernel may read the registry
        uint16_t* data = MP_GetTextureData(slot);
        if (!data)
            return;
        whole = file.read(reinterpret_cast<char*>(data), bytes) == bytes;
    }
    file.close();
    if (!whole) {
        MP_UI_FreeTexture(slot);
        std::cout << "Texture missing or short: " << name.toStdString() << std::endl;
    }
}

// ---- opening from outside -----------------------------------------------------------------------------------

bool HDRMainWindow::mayReplaceWorkFromOutside() {
    const int projectFlag = m_iCallerProjectFlag >= 0 ? m_iCallerProjectFlag : MP_UI_GetProjectFlag();
    if (!m_pExposureSeries || projectFlag == 0 || !saveProjectAct || !saveProjectAct->isEnabled())
        return true;
    return askSaveProject(true) != -1;
}

void HDRMainWindow::openFromOutside(const char* what, const QStringList& paths) {
    // What replaces the work asks about unsaved work first, as the File menu's open does; a cancel keeps
    // everything and the open is dropped.
    const bool replacesWork = std::strcmp(what, "openProject") == 0 || std::strcmp(what, "loadImage") == 0 ||
                              std::strcmp(what, "loadExposureLatitude") == 0;
    if (replacesWork && !mayReplaceWorkFromOutside()) {
        std::cout << "Open cancelled, the work is kept: " << paths.join(' ').toStdString() << std::endl;
        return;
    }
    if (s_externalOpenRecorder) {
        s_externalOpenRecorder(what, paths);
        return;
    }
    // The question was answered: the open itself asks no second time.
    struct Released {
        bool& flag;
        const bool before;
        Released(bool& f, bool on) : flag(f), before(f) { flag = flag || on; }
        ~Released() { flag = before; }
    } released{m_bWorkReleased, replacesWork};
    if (std::strcmp(what, "openProject") == 0) {
        m_pProjectStore->openProject(paths.value(0));
        updateWindowTitle();
    } else if (std::strcmp(what, "loadImage") == 0) {
        loadImage(paths.value(0));
    } else if (std::strcmp(what, "loadExposureLatitude") == 0) {
        loadExposureLatitude(paths);
    } else if (std::strcmp(what, "setDroppedPath") == 0) {
        if (m_pBatchWindow)
            m_pBatchWindow->setDroppedPath(paths.value(0));
    } else if (std::strcmp(what, "exposureSeriesBrowse") == 0) {
        exposureSeriesBrowse();
    }
}

void HDRMainWindow::receiveMessage(QString message) {
    std::cout << "Message received: " << message.toStdString() << std::endl;
    // A hand-over that comes while a modal dialog is open (a question, a file chooser) waits until it is
    // closed: nothing is opened underneath it and the window is not raised above it. One that comes while an
    // operation runs (the channel's poll fires in the progress window's event pump, inside the running
    // kernels, before that window shows and becomes modal) waits until the operation has ended: the picture
    // would load on the buffers the running kernels use. It waits in the same queue as drops, so what comes
    // from outside opens one at a time in the order it came.
    HDROperationGate::whenFreeOfDialogs(this, [this, message] { openFromCommandLine(message); });
}

void HDRMainWindow::openFromCommandLine(const QString& commandLine) {
    const int savedOpenMode = MP_UI_GetOpenMode();
    const int savedProjectFlag = MP_UI_GetProjectFlag();
    // The question about unsaved work goes by the flag as it was, not as this open sets it.
    const int callerFlag = m_iCallerProjectFlag;
    m_iCallerProjectFlag = savedProjectFlag;
    MP_UI_SetProjectFlag(0);
    if (commandLine.isEmpty()) {
        MP_UI_SetProjectFlag(savedProjectFlag);
        MP_UI_SetOpenMode(savedOpenMode);
        m_iCallerProjectFlag = callerFlag;
        return;
    }
    if (m_pRawDevelopmentWindow)
        m_pRawDevelopmentWindow->saveGroupStates();
    QString text = commandLine;
    bool restoreGroups = false;
    if (text.contains(QLatin1String(kRawToken))) {
        MP_UI_SetOpenMode(1);
        text.remove(QLatin1String(kRawToken));
    } else {
        MP_UI_SetOpenMode(0);
        if (m_pRawDevelopmentWindow)
            m_pRawDevelopmentWindow->clearGroupStates();
        restoreGroups = true;
    }
    const auto bringToFront = [this] {
        activateWindow();
        raise();
    };

    bool opened = false;
    if (text.endsWith(QLatin1String(kProjectExtension))) {
        MP_UI_SetProjectFlag(1);
        text.replace('\\', '/');
        std::cout << "OpenProject: " << text.toStdString() << std::endl;
        bringToFront();
        openFromOutside("openProject", {text});
        text.clear();
        opened = true;
    } else {
        // A whole text that names an existing picture is that picture, blanks and all.
        QString whole = text;
        whole.replace('\\', '/');
        if (hasImageEnding(whole) && QFileInfo(whole).isFile()) {
            bringToFront();
            openFromOutside("loadImage", {whole});
            removeHandedOverPicture(whole);
            if (whole.endsWith(".ppm", Qt::CaseInsensitive) || whole.endsWith(".pfm", Qt::CaseInsensitive))
                count("m_iImagesFromPlugin");
            text.clear();
            opened = true;
        }
    }

    std::cout << "Command Line Load:" << text.toStdString() << std::endl;
    QString lower = lowerInPlace(text);
    std::cout << "Command Line Lower:" << lower.toStdString() << std::endl;
    // The first rule that opens something ends the search.
    for (const char* ending : kImageExtensions) {
        if (opened)
            break;
        const QString extension = QLatin1String(ending);
        if (lower.endsWith(extension) && lower.count(extension) == 1) {
            text.replace('\\', '/');
            bringToFront();
            openFromOutside("loadImage", {text});
            removeHandedOverPicture(text);
            if (extension == ".ppm" || extension == ".pfm")
                count("m_iImagesFromPlugin");
            text.clear();
            opened = true;
            break;
        }
        const int n = pathEnds(lower, extension).size();
        if (n >= 2) {
            text.replace('\\', '/');
            if (m_pRawDevelopmentWindow)
                m_pRawDevelopmentWindow->restoreGroupStates();
            QStringList files;
            for (int i = 0; i < n; ++i) {
                const QList<int> ends = pathEnds(lower, extension);
                if (ends.isEmpty())
                    break;
                const int length = ends.first() + extension.size();
                files << text.left(length);
                if (text.size() >= length + 1) {
                    text.remove(0, length + 1);
                    lower.remove(0, length + 1);
                }
            }
            bringToFront();
            openFromOutside("loadExposureLatitude", files);
            text.clear();
            opened = true;
        }
    }
    if (restoreGroups && m_pRawDevelopmentWindow)
        m_pRawDevelopmentWindow->restoreGroupStates();
    MP_UI_SetProjectFlag(savedProjectFlag);
    MP_UI_SetOpenMode(savedOpenMode);
    m_iCallerProjectFlag = callerFlag;
}

void HDRMainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Taken also while an operation runs: what is dropped then opens once it has ended (dropEvent).
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void HDRMainWindow::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasUrls())
        return;
    event->acceptProposedAction();
    activateWindow();
    raise();
    // The window system delivers a drag from another program as no user input, so also in the event pump of
    // a running operation (inside its kernels, before its progress window shows and becomes modal) and
    // between the steps of the real-time slider preview. What the drop names is opened, or the warning shown,
    // once that operation has ended, in the queue hand-overs wait in: opening there would replace the series
    // and the buffers the running kernels use. The names are taken now; the dragged data lives only as long
    // as the event.
    const QList<QUrl> urls = data->urls();
    HDROperationGate::whenFreeOfDialogs(this, [this, urls] {
        if (urls.size() == 1) {
            const QString path = urls.first().toLocalFile();
            if (path.endsWith(QLatin1String(kProjectExtension))) {
                count("m_iDragDropLoadProject");
                openFromOutside("openProject", {path});
            } else if (QFileInfo(path.isEmpty() ? QStringLiteral(".") : path).isDir()) {
                count("m_iDragDropLoadFolder");
                openFromOutside("setDroppedPath", {path});
                QTimer::singleShot(10, this, [this] {
                    HDROperationGate::whenFree(this, [this] { openFromOutside("exposureSeriesBrowse", {}); });
                });
            } else {
                count("m_iDragDropLoadImage");
                openFromOutside("loadImage", {path});
            }
            return;
        }
        IDialogSeam::Question question;
        question.icon = QMessageBox::Warning;
        question.title = tr("Warnung");
        question.text = tr("Bitte nur eine Datei einladen.");
        question.rejectText = tr("Ok");
        IDialogSeam::current()->ask(this, question);
    });
}
