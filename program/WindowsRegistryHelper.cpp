/*
 * Registers a project file type with a freedesktop.org desktop for the current user by writing a
 * MIME package, a desktop entry and a default application line. registerFileType() drives the
 * work: it settles the folders and program path, builds both texts in memory and passes them to
 * writeIfDifferent(), which touches the disk only when the content differs. updateDefault() edits
 * the user's mimeapps.list through that same writer. The change flags this yields decide whether
 * runTool() rebuilds a desktop database. Folders or a program path set beforehand replace the
 * standard ones.
 */
#include "program/WindowsRegistryHelper.h"

#include "engine/mp_program_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

// This type ties the three outputs together: the MIME package defines it, the desktop entry lists
// it and mimeapps.list uses it as key, so all must carry the same text.
const char* const WindowsRegistryHelper::kMimeType = "application/x-orvane-kestova-project";
const char* const WindowsRegistryHelper::kDesktopFile = "orvane-kestova.desktop";
const char* const WindowsRegistryHelper::kPictureMimeTypes =
    "image/jpeg;image/tiff;image/png;image/x-portable-pixmap;image/x-portable-floatmap;"
    "image/x-canon-cr2;image/x-canon-crw;image/x-fuji-raf;image/x-adobe-dng;image/x-kodak-kdc;image/x-kodak-dcr;"
    "image/x-minolta-mrw;image/x-nikon-nef;image/x-nikon-nrw;image/x-olympus-orf;image/x-panasonic-rw2;"
    "image/x-panasonic-raw;image/x-pentax-pef;image/x-samsung-srw;image/x-sony-arw;image/x-sony-sr2;"
    "image/x-sony-srf;";

namespace {

// Only reports; the caller decides whether the failure also ends the registration.
void failure(const QString& what) {
    std::printf("File type registration failed: %s\n", what.toUtf8().constData());
    std::fflush(stdout);
}

QString xmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// A desktop entry's string value: backslashes doubled, line ends written as escapes.
QString entryValue(const QString& text) {
    QString out = text;
    // Backslashes go first: in the other order, the backslash of a freshly written \n escape would
    // itself be doubled.
    out.replace('\\', "\\\\");
    out.replace('\n', "\\n");
    return out;
}

} // namespace

// An empty folder selects the user's standard location when registerFileType() runs.
void WindowsRegistryHelper::setFolders(const QString& dataFolder, const QString& configFolder) {
    m_dataFolder = dataFolder;
    m_configFolder = configFolder;
}

void WindowsRegistryHelper::setProgram(const QString& programPath) { m_program = programPath; }

// Quotes a path for the Exec line in two layers. For example, /opt/a$b%c first becomes
// /opt/a\$b%%c, then gets its surrounding quotes, and entryValue() turns the single backslash into
// two.
QString WindowsRegistryHelper::execArgument(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    // A lone percent sign would be read as the start of a field code such as %f.
    quoted.replace('%', "%%");
    // The quoted argument is itself a string value, whose backslashes are escaped once more.
    return entryValue("\"" + quoted + "\"");
}

// Returns true when the file holds the content afterwards, written or not. The flag is only ever
// raised, so the caller must start it at false. A file that is missing or can't be read counts as
// different.
bool WindowsRegistryHelper::writeIfDifferent(const QString& path, const QByteArray& content, bool& changed) {
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content)
        return true;
    current.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        failure(QFileInfo(path).absolutePath());
        return false;
    }
    // The content goes to a temporary file that replaces the target on commit, so a failed or
    // short write leaves the previous file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        failure(path);
        return false;
    }
    changed = true;
    return true;
}

bool WindowsRegistryHelper::updateDefault(const QString& path, bool& changed) {
    // The default application of the type: written when no default is set or it already names this entry.
    const QByteArray key = QByteArray(kMimeType) + "=";
    const QByteArray ours = key + kDesktopFile;
    QList<QByteArray> lines;
    QFile file(path);
    // A missing file simply gives an empty list. One that exists but can't be read must stop here,
    // since going on would replace the user's other defaults with this single section.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            failure(path);
            return false;
        }
        lines = file.readAll().split('\n');
        file.close();
        // Splitting "a\nb\n" yields a, b and an empty piece; dropping that piece keeps the newline
        // added after the join from growing the file.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    // -1 means the section was not found; the end stays at the line count when no other header
    // follows it.
    int section = -1;
    int sectionEnd = lines.size();
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray trimmed = lines[i].trimmed();
        if (trimmed.startsWith('[')) {
            if (section >= 0) {
                sectionEnd = i;
                break;
            }
            if (trimmed == "[Default Applications]")
                section = i;
        }
    }
    if (section >= 0) {
        for (int i = section + 1; i < sectionEnd; ++i) {
            const QByteArray trimmed = lines[i].trimmed();
            // The key includes the equals sign, so a longer type name with the same beginning does
            // not match.
            if (trimmed.startsWith(key) || trimmed.startsWith(QByteArray(kMimeType) + " ="))
                return true; // ours or another program's: left as it is
        }
        // After the last entry of the section, before any blank lines that end it.
        int at = sectionEnd;
        // With the header at 0, an entry at 1, a blank at 2 and the next header at 3, the position
        // moves from 3 to 2. The lower bound keeps it behind the header when the section has no
        // entries.
        while (at > section + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, ours);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QByteArray();
        lines << "[Default Applications]" << ours;
    }
    QByteArray content = lines.join('\n');
    content += '\n';
    return writeIfDifferent(path, content, changed);
}

// Blocks the caller while the tool runs, with up to ten seconds each for start and finish. A
// missing or failing tool is reported but doesn't affect the registration's result.
void WindowsRegistryHelper::runTool(const QString& tool, const QString& folder) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        failure(tool + " not found");
        return;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, {folder});
    if (!process.waitForStarted(10000) || !process.waitForFinished(10000) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // After a timeout the tool may still be running; it is ended here before the QProcess
        // object goes out of scope.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(1000);
        }
        failure(tool + " " + folder);
    }
}

// Stops at the first file that can't be written; files already written stay in place.
bool WindowsRegistryHelper::registerFileType(const QString& progId, const QString& description,
                                             const QString& extension, int iconIndex) {
    Q_UNUSED(iconIndex);
    const QString dataFolder = m_dataFolder.isEmpty()
                                   ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                   : m_dataFolder;
    const QString configFolder = m_configFolder.isEmpty()
                                     ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                     : m_configFolder;
    const QString program = m_program.isEmpty() ? MP_ProgramFilePath() : m_program;
    if (dataFolder.isEmpty() || program.isEmpty()) {
        failure("no data folder");
        return false;
    }
    const QString programFolder = QFileInfo(program).absolutePath();

    // The pattern puts only an asterisk before the extension, so the extension must bring its own
    // dot: .abc gives *.abc.
    const QByteArray mime =
        QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                "  <mime-type type=\"%1\">\n"
                "    <comment>%2</comment>\n"
                "    <glob pattern=\"*%3\" case-sensitive=\"true\"/>\n"
                "  </mime-type>\n"
                "</mime-info>\n")
            .arg(kMimeType, xmlEscaped(description), xmlEscaped(extension))
            .toUtf8();
    // The entry speaks English and German (the desktop picks the comment of its language) and offers the
    // program for its projects and for every kind of photograph it opens.
    const QByteArray entry = QString("[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=%1\n"
                                     "Comment=%2\n"
                                     "Comment[de]=%3\n"
                                     "Exec=%4 %f\n"
                                     "Icon=%5\n"
                                     "MimeType=%6;%7\n"
                                     "Terminal=false\n"
                                     "Categories=Graphics;Photography;\n"
                                     "X-Orvane-Kestova-Id=%8\n")
                                 .arg(entryValue(QString("Orvane") + " Kestova"),
                                      entryValue("Photo finishing: HDR merging, tone mapping and post-processing"),
                                      entryValue(QString::fromUtf8("Fotobearbeitung: HDR-Fusion, Tonemapping und "
                                                                   "Nachbearbeitung")),
                                      execArgument(program), entryValue(programFolder + "/images/orvane-kestova.png"),
                                      kMimeType, kPictureMimeTypes, entryValue(progId))
                                 .toUtf8();

    bool mimeChanged = false;
    bool entryChanged = false;
    bool defaultChanged = false;
    if (!writeIfDifferent(dataFolder + "/mime/packages/orvane-kestova-project.xml", mime, mimeChanged))
        return false;
    if (!writeIfDifferent(dataFolder + "/applications/" + kDesktopFile, entry, entryChanged))
        return false;
    // Without a configuration folder the default is skipped and the type is still registered.
    if (!configFolder.isEmpty() && !updateDefault(configFolder + "/mimeapps.list", defaultChanged))
        return false;
    // A repeated registration with unchanged texts starts no tool.
    if (mimeChanged)
        runTool("update-mime-database", dataFolder + "/mime");
    if (entryChanged)
        runTool("update-desktop-database", dataFolder + "/applications");
    return true;
}
