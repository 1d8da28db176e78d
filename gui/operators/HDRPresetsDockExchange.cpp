// The presets dock's exchange with the outside: the import test of a preset file, the import of chosen files
// as new user presets with its report, and the export of the highlighted preset.
#include "gui/operators/HDRPresetsDockWidget.h"

#include "engine/mp_kernels.h"
#include "gui/widgets/dialog_seam.h"
#include "model/services/IMainWindowServices.h"
#include "model/project/ProjectFiles.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/LastSaveSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

namespace {

const char* const kFactoryPattern = "orvanepp_v3_*.ini";
const char* const kUserPattern = "orvanepp_vu_*.ini";
const char* const kIniFilter = "ini (*.ini)";
// The folder of the last preset file imported or exported, in "lastsaveformat.ini". The shared dialog folder
// ("lastDialogPath") is left to the dialogs of pictures and projects.
const char* const kPresetFolderKey = "lastPresetPath";

// The highest version a preset file may carry: 1.14.2132.
constexpr qint64 kNewestVersion = 11402132;
// A version field beyond this is certainly newer than the program; holding it there keeps the arithmetic in
// range.
constexpr qint64 kFieldLimit = 1000000000;

// A version field as an integer: text that is no number reads as 0; a number too long for 64 bits keeps its
// sign at the field limit.
qint64 versionField(const QSettings& ini, const char* key) {
    const QString text = ini.value(QLatin1String(key)).toString().trimmed();
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok)
        return std::clamp(value, -kFieldLimit, kFieldLimit);
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (digits.match(text).hasMatch())
        return text.startsWith('-') ? -kFieldLimit : kFieldLimit;
    return 0;
}

bool validType(int type) { return type >= 0 && type <= 6; }

// The path with ".ini" added when its name has no ending. An ending is a dot followed by letters and
// digits with at least one letter: "Portrait 1.5" or "Weich. Warm" have none.
QString withIniEnding(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    static const QRegularExpression ending(QStringLiteral("^[A-Za-z0-9]*[A-Za-z][A-Za-z0-9]*$"));
    if (ending.match(suffix).hasMatch())
        return path;
    return path.endsWith(QLatin1Char('.')) ? path + QStringLiteral("ini") : path + QStringLiteral(".ini");
}

// True when every operator of the file names a kernel the program has and every type lies in its range. The
// file is read as a stack is, so what the program would run is what is examined.
bool operatorsKnown(const QString& path) {
    CPostProcessing stack;
    stack.setFileName(path);
    if (!stack.load())
        return false;
    for (const SOperator& op : stack.m_operators) {
        if (!MP_FindKernel(op.Kernel.toLatin1().constData()) || !validType(op.eType))
            return false;
        if (!std::all_of(op.parameters.begin(), op.parameters.end(),
                         [](const SParameter& slot) { return validType(slot.eType); }))
            return false;
    }
    return true;
}

} // namespace

int HDRPresetsDockWidget::checkPresetFile(const QString& path) {
    // A named pipe would hold the reader for ever, a file of a hundred megabytes the window for half a
    // minute, and ten thousand operators every preview for seconds: none of them is a preset.
    if (!CPostProcessing::presetFileProblem(path).isEmpty())
        return 3;
    const QSettings ini(path, QSettings::IniFormat);
    int code = 0;
    if (!ini.contains(QStringLiteral("TimeStamp")))
        code = 1;
    if (!ini.contains(QStringLiteral("DisplayName")))
        code = 2;
    if (!ini.contains(QStringLiteral("Category")))
        code = 3;

    const char* const versionKeys[] = {"VersionFamily", "VersionMajor", "VersionMinor", "VersionBuild"};
    if (std::all_of(std::begin(versionKeys), std::end(versionKeys),
                    [&](const char* key) { return ini.contains(QLatin1String(key)); })) {
        const qint64 family = versionField(ini, "VersionFamily");
        const qint64 major = versionField(ini, "VersionMajor");
        const qint64 minor = versionField(ini, "VersionMinor");
        const qint64 build = versionField(ini, "VersionBuild");
        if (family != 2)
            code = 4;
        // A negative field names no version this program wrote.
        if (major < 0 || minor < 0 || build < 0)
            return 4;
        if ((major * 100 + minor) * 100000 + build > kNewestVersion)
            return 4;
    }
    if (code != 0)
        return code;

    const QString stamp = ini.value(QStringLiteral("TimeStamp")).toString();
    const QString name = ini.value(QStringLiteral("DisplayName")).toString();
    const QString category = ini.value(QStringLiteral("Category")).toString();
    const auto searchFolder = [&](const QString& folder, const char* pattern) {
        for (const QString& file :
             QDir(folder).entryList({QString::fromLatin1(pattern)}, QDir::Files, QDir::Name)) {
            // What the start leaves out is not installed.
            if (!CPostProcessing::presetFileProblem(folder + file).isEmpty())
                continue;
            const QSettings installed(folder + file, QSettings::IniFormat);
            if (installed.value(QStringLiteral("TimeStamp")).toString() == stamp &&
                installed.value(QStringLiteral("DisplayName")).toString() == name &&
                installed.value(QStringLiteral("Category")).toString() == category)
                code = 5;
        }
    };
    searchFolder(factoryFolder(), kFactoryPattern);
    searchFolder(userFolder(), kUserPattern);
    if (code == 0 && !operatorsKnown(path))
        code = 6;
    return code;
}

QString HDRPresetsDockWidget::dialogStartFolder() {
    const QString resultFolder = IMainWindowServices::current()->defaultPath(3);
    if (!resultFolder.isEmpty())
        return resultFolder;
    // A remembered folder that is gone no longer counts; with none the dialog starts at home, never at the
    // root of the file system.
    for (const char* key : {kPresetFolderKey, "lastDialogPath"}) {
        const QString folder = loadLastSetting(QLatin1String(key));
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

void HDRPresetsDockWidget::rememberPresetFolder(const QString& chosenPath) {
    if (IMainWindowServices::current()->defaultPath(3).isEmpty())
        saveLastSetting(chosenPath, QLatin1String(kPresetFolderKey), true);
}

void HDRPresetsDockWidget::importButtonClicked() {
    QString selectedFilter = QString::fromLatin1(kIniFilter);
    const QStringList paths =
        IDialogSeam::current()->getOpenFileNames(this, tr("Presets importieren"), dialogStartFolder(),
                                                 QString::fromLatin1(kIniFilter), &selectedFilter, {});
    if (paths.isEmpty())
        return;
    rememberPresetFolder(paths.first());

    struct Section {
        QString text;
        int count = 0;
        void add(const QString& name) {
            text += name + "  ";
            ++count;
        }
    };
    Section imported{tr("Importierte Presets:") + " "};
    Section present{tr("Bereits vorhandene Presets:") + " "};
    Section incompatible{tr("Inkompatible Presets:") + " "};
    Section faulty{tr("Fehlerhafte Presets:") + " "};
    Section notWritten{tr("Nicht gespeicherte Presets:") + " "};

    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        // The chosen file is read once; every check and the import then look at what was read, in a private
        // copy, never at the name again (in a folder others may write, a pipe could take its place between
        // two looks and hold the window).
        QByteArray bytes;
        PrivateCopy chosen;
        if (!CPostProcessing::readPresetFile(path, &bytes) || !chosen.open(bytes)) {
            faulty.add(name);
            continue;
        }
        switch (checkPresetFile(chosen.path())) {
        case 0: {
            QDir().mkpath(userFolder());
            const QString newPath = createNewPresetFilePath();
            // The copy holds what a preset holds and nothing else: the stack as the program reads it,
            // written anew.
            CPostProcessing stack;
            stack.setFileName(chosen.path());
            if (!stack.load()) {
                faulty.add(name);
                break;
            }
            if (!stack.saveAs(newPath)) {
                notWritten.add(name + " (" + presetSaveProblem(stack, newPath) + ")");
                break;
            }
            countPresetUse("m_iPresetsImported");
            createNewPresetFromFilePath(newPath);
            imported.add(name);
            break;
        }
        case 4:
            incompatible.add(name);
            break;
        case 5:
            present.add(name);
            break;
        default:
            faulty.add(name);
            break;
        }
    }

    QStringList shown;
    for (const Section* section : {&imported, &present, &incompatible, &faulty, &notWritten})
        if (section->count > 0)
            shown << section->text;
    IDialogSeam::Question q;
    q.icon = notWritten.count > 0 ? QMessageBox::Warning : QMessageBox::Information;
    q.title = tr("Preset Import Messagetitle");
    q.text = shown.join(QStringLiteral("\r\n\r\n"));
    q.rejectText = tr("Ok");
    IDialogSeam::current()->ask(this, q);
}

void HDRPresetsDockWidget::exportButtonClicked() {
    HDRPresetGroupBox* tile = nullptr;
    for (HDRPresetGroupBox* t : m_tiles)
        if (t->isHighlighted())
            tile = t;
    if (!tile)
        return;
    QString proposed = tile->stack()->fullDisplayName();
    if (proposed.isEmpty())
        proposed = tr("MyPreset");
    QString selectedFilter = QString::fromLatin1(kIniFilter);
    const QString path =
        IDialogSeam::current()->getSaveFileName(this, tr("Preset exportieren"), dialogStartFolder() + "/" + proposed,
                                                QString::fromLatin1(kIniFilter), &selectedFilter, {});
    if (path.isEmpty())
        return;
    rememberPresetFolder(path);
    // The dialog takes a name typed without an ending as it is; the import lists ".ini" files only.
    const QString completed = withIniEnding(path);
    if (completed != path && QFileInfo::exists(completed)) {
        IDialogSeam::Question q;
        q.icon = QMessageBox::Warning;
        q.title = tr("Warnung");
        q.text = tr("Die Datei \"%1\" existiert bereits. Ersetzen?").arg(QFileInfo(completed).fileName());
        q.acceptText = tr("Ja");
        q.rejectText = tr("Nein");
        if (IDialogSeam::current()->ask(this, q) != IDialogSeam::Answer::Accept)
            return;
    }
    if (!tile->stack()->saveAs(completed)) {
        reportPresetNotSaved(this, tr("Preset exportieren"), *tile->stack(), completed);
        return;
    }
    countPresetUse("m_iPresetsExported");
}
