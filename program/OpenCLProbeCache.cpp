/*
 * Spares the program a repeated OpenCL probe by keeping the last result in an ini file beside a
 * hash of the installation it was taken on. The folders, variables and names that decide which
 * driver gets loaded are gathered first, then turned into a text of file paths, sizes and times.
 * While the hash of that text stays the same, the kept result is returned; otherwise the probe
 * runs and a result of zero or more replaces the entry. The installation is only described by
 * looking at files, so no driver is loaded unless the probe runs.
 */
#include "program/OpenCLProbeCache.h"

#include "engine/opencl/mp_opencl_probe.h"
#include "program/ProgramStartup.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace OpenCLProbeCache {

namespace {

// The variables the ICD loader and the dynamic linker read to choose the installation.
const char* const kEnvironment[] = {"OCL_ICD_VENDORS", "OCL_ICD_FILENAMES", "LD_LIBRARY_PATH"};

// An ICD file holds one line, the driver library's name or path; nothing longer is read.
constexpr qint64 kIcdFileLimit = 4096;
// Includes of the linker's configuration deeper than this are not followed (a file that includes itself).
constexpr int kIncludeDepth = 8;

// Stands for a file's content without reading it: path, size and modification time in
// milliseconds. A missing file gets a text of its own, so its later arrival changes the key.
QString identity(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return path + " missing";
    QString text = path + " " + QString::number(info.size()) + " " +
                   QString::number(info.lastModified().toMSecsSinceEpoch());
    // Size and time are those of the link's target, so the target's path is added: a link moved to
    // another file of equal size and time still changes the key.
    if (info.isSymLink())
        text += " -> " + info.canonicalFilePath();
    return text;
}

// Every file of that name in the folders the library may be loaded from; a name with a folder is that file.
QStringList libraryIdentities(const QString& name, const QStringList& folders) {
    if (name.contains('/'))
        return {identity(name)};
    // All matches are listed, not just the first, so a copy added to or replaced in a later folder
    // changes the key too.
    QStringList found;
    for (const QString& folder : folders) {
        const QString path = folder + "/" + name;
        if (QFileInfo::exists(path))
            found << identity(path);
    }
    if (found.isEmpty())
        found << name + " missing";
    return found;
}

// Returns the trimmed first line, or an empty string when the file can't be opened or that line is
// blank.
QString icdLibraryName(const QString& icdFile) {
    QFile file(icdFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray text = file.read(kIcdFileLimit);
    const int end = text.indexOf('\n');
    return QString::fromLocal8Bit(end < 0 ? text : text.left(end)).trimmed();
}

// The folders of the dynamic linker's configuration file, following its includes.
void linkerFolders(const QString& configFile, QStringList& folders, int depth) {
    // The first file has depth 0, so files down to depth 8 are read and a call with 9 returns at
    // once.
    if (depth > kIncludeDepth)
        return;
    QFile file(configFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString base = QFileInfo(configFile).absolutePath();
    const QStringList lines = QString::fromLocal8Bit(file.read(1 << 20)).split('\n');
    for (QString line : lines) {
        const int comment = line.indexOf('#');
        if (comment >= 0)
            line.truncate(comment);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith("hwcap "))
            continue;
        if (line.startsWith("include ")) {
            QString pattern = line.mid(8).trimmed();
            if (QDir::isRelativePath(pattern))
                pattern = base + "/" + pattern;
            const QFileInfo where(pattern);
            const QStringList names =
                QDir(where.absolutePath()).entryList({where.fileName()}, QDir::Files, QDir::Name);
            for (const QString& name : names)
                linkerFolders(where.absolutePath() + "/" + name, folders, depth + 1);
            continue;
        }
        folders << QDir::cleanPath(line);
    }
}

} // namespace

Installation systemInstallation(const QString& probe) {
    Installation where;
    where.probe = probe;
    const QString vendors = qEnvironmentVariable("OCL_ICD_VENDORS");
    where.vendors = vendors.isEmpty() ? QStringLiteral("/etc/OpenCL/vendors") : vendors;
    for (const QString& path : qEnvironmentVariable("OCL_ICD_FILENAMES").split(':', Qt::SkipEmptyParts))
        where.driverLibraries << path;
    for (const QString& folder : qEnvironmentVariable("LD_LIBRARY_PATH").split(':', Qt::SkipEmptyParts))
        where.libraryFolders << QDir::cleanPath(folder);
    // Folders are added in search order, LD_LIBRARY_PATH first, then the linker's configuration,
    // then the standard ones; removeDuplicates() keeps the first of equal entries.
    linkerFolders(QStringLiteral("/etc/ld.so.conf"), where.libraryFolders, 0);
    where.libraryFolders << "/lib" << "/usr/lib" << "/lib64" << "/usr/lib64";
    where.libraryFolders.removeDuplicates();
    where.loaderNames = {QStringLiteral("libOpenCL.so.1"), QStringLiteral("libOpenCL.so")};
    for (const char* name : kEnvironment)
        where.environment << QString::fromLatin1(name) + "=" + qEnvironmentVariable(name);
    return where;
}

// The order of the lines is part of the key, so any change to the wording or order here makes kept
// results count as outdated once.
QByteArray installationKey(const Installation& where) {
    QStringList lines;
    for (const QString& variable : where.environment)
        lines << "env " + variable;
    lines << "probe " + identity(where.probe);
    for (const QString& name : where.loaderNames)
        for (const QString& file : libraryIdentities(name, where.libraryFolders))
            lines << "loader " + file;
    QStringList icdFiles;
    const QFileInfo vendors(where.vendors);
    // The vendors setting may name a folder, whose .icd files are taken by name, or else a single
    // ICD file.
    if (vendors.isDir()) {
        for (const QString& name : QDir(where.vendors).entryList({"*.icd"}, QDir::Files, QDir::Name))
            icdFiles << where.vendors + "/" + name;
    } else {
        icdFiles << where.vendors;
    }
    for (const QString& icd : icdFiles) {
        const QString library = icdLibraryName(icd);
        lines << "icd " + identity(icd) + " names " + library;
        // With an empty name, folder + "/" would exist for each existing folder, and the folders
        // themselves would be listed as drivers.
        if (!library.isEmpty())
            for (const QString& file : libraryIdentities(library, where.libraryFolders))
                lines << "driver " + file;
    }
    for (const QString& library : where.driverLibraries)
        for (const QString& file : libraryIdentities(library, where.libraryFolders))
            lines << "driver " + file;
    return lines.join('\n').toUtf8() + '\n';
}

int probeResult(const QString& file, const Installation& where, const std::function<int()>& runProbe) {
    const QString key =
        QString::fromLatin1(QCryptographicHash::hash(installationKey(where), QCryptographicHash::Sha256).toHex());
    QSettings kept(file, QSettings::IniFormat);
    if (kept.value("installation").toString() == key) {
        bool valid = false;
        const int result = kept.value("result").toString().toInt(&valid);
        // An entry that is no number or is negative is passed over, and the probe runs as if the
        // key had not matched.
        if (valid && result >= 0)
            return result;
    }
    const int result = runProbe();
    // A negative result is returned but not kept, so the next call probes again.
    if (result >= 0) {
        kept.setValue("installation", key);
        kept.setValue("result", result);
        kept.sync();
    }
    return result;
}

// The file name is appended without a separator, so settingsFolder() has to end with one.
int keptProbeResult() {
    return probeResult(Startup::settingsFolder() + "openclcheck.ini", systemInstallation(MP_OpenCLProbeProgram()),
                       [] { return MP_RunOpenCLProbe(); });
}

} // namespace OpenCLProbeCache
