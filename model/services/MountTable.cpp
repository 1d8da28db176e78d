/*
 * Finds the mount an open descriptor lies on, and gives the disk a name and the file a path on
 * that disk. FindMount matches the descriptor's mount id against the mount table and fills the
 * entry the other two functions read. PathOnDisk replaces the mount point by the mount's root
 * inside its file system. DiskNameOf may shorten the path it is given, so PathOnDisk has to come
 * first.
 */
#include "model/services/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A field of mountinfo with its escapes undone (a blank is "\040", a tab "\011", a line end "\012", a backslash
// "\134").
QString unescaped(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // Three characters must follow the backslash; anything but three octal digits is kept as
        // it stands. In "a\040b" the digits give 32, a blank, and reading goes on at "b".
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (const char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QFile::decodeName(out);
}

// The mount id the descriptor is open on (-1: not known).
int mountIdOf(int fd) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
    int id = -1;
    if (FILE* info = std::fopen(path, "re")) {
        char line[256];
        while (id < 0 && std::fgets(line, sizeof line, info))
            if (std::sscanf(line, "mnt_id: %d", &id) != 1)
                id = -1;
        std::fclose(info);
    }
    return id;
}

// The entry of one mountinfo line: "id parent major:minor root mountpoint options [optional…] - type source …".
bool parseLine(const QByteArray& line, MountEntry* entry) {
    const QList<QByteArray> fields = line.trimmed().split(' ');
    // The number of optional fields varies, so type and source are counted from the lone "-". In
    // "40 1 8:2 / /home rw - ext4 /dev/sda2 rw" it is field 6, the type 7 and the source 8.
    // Splitting at blanks works because blanks inside names are escaped.
    const qsizetype dash = fields.indexOf("-");
    if (fields.size() < 6 || dash < 6 || dash + 2 >= fields.size())
        return false;
    bool ok = false;
    entry->id = fields.at(0).toInt(&ok);
    const QList<QByteArray> numbers = fields.at(2).split(':');
    bool okMajor = false, okMinor = false;
    if (numbers.size() == 2) {
        entry->major = numbers.at(0).toUInt(&okMajor);
        entry->minor = numbers.at(1).toUInt(&okMinor);
    }
    entry->root = unescaped(fields.at(3));
    entry->mountPoint = unescaped(fields.at(4));
    entry->type = unescaped(fields.at(dash + 1));
    entry->source = unescaped(fields.at(dash + 2));
    return ok && okMajor && okMinor;
}

// The path a symbolic link of the system names (readlink), empty where it names none.
QString linkTarget(const QByteArray& path) {
    QByteArray text(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(path.constData(), text.data(), size_t(text.size()));
    // readlink cuts a long target without an error, so a completely filled buffer is refused as
    // possibly incomplete.
    if (n <= 0 || n >= text.size())
        return {};
    text.truncate(qsizetype(n));
    return QFile::decodeName(text);
}

} // namespace

// Unknown means that the id or the table could not be read, or that the matching line could not be
// parsed; NotListed means the table was read without finding the id. With a null entry the line is
// matched but not parsed.
MountListing FindMount(int fd, MountEntry* entry) {
    const int id = fd >= 0 ? mountIdOf(fd) : -1;
    FILE* mounts = id >= 0 ? std::fopen("/proc/self/mountinfo", "re") : nullptr;
    if (!mounts)
        return MountListing::Unknown;
    MountListing found = MountListing::NotListed;
    QByteArray line;
    char buffer[4096];
    while (found == MountListing::NotListed && std::fgets(buffer, sizeof buffer, mounts)) {
        line += buffer;
        if (!line.endsWith('\n') && !std::feof(mounts))
            continue; // a line longer than the buffer goes on in the next read
        int first = -1;
        if (std::sscanf(line.constData(), "%d ", &first) == 1 && first == id) {
            found = MountListing::Listed;
            if (entry && !parseLine(line, entry))
                found = MountListing::Unknown;
        }
        line.clear();
    }
    std::fclose(mounts);
    return found;
}

QString DiskNameOf(const MountEntry& entry, QString* path) {
    const QString& source = entry.source;
    // The path is changed here: "/share1/a/b" gives the share "share1" and leaves "/a/b", while
    // "/share1" alone leaves "/".
    if (entry.type == QLatin1String("fuse.gvfsd-fuse") && path->size() > 1 &&
        path->startsWith(QLatin1Char('/'))) {
        // "/<the share's folder>/rest": the share's folder names the disk, the rest is the path on it.
        const qsizetype end = path->indexOf(QLatin1Char('/'), 1);
        const QString share = path->mid(1, end < 0 ? -1 : end - 1);
        *path = end < 0 ? QStringLiteral("/") : path->mid(end);
        return entry.type + QLatin1Char(' ') + share;
    }
    if (source.startsWith(QLatin1String("/dev/"))) {
        struct stat device {};
        if (::stat(QFile::encodeName(source).constData(), &device) == 0 && S_ISBLK(device.st_mode)) {
            const QDir uuids(QStringLiteral("/dev/disk/by-uuid"));
            // The entries are links to device nodes, which the listing includes only with System.
            // stat follows them, so the device numbers can be compared whatever name the source
            // uses.
            for (const QString& uuid : uuids.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
                struct stat named {};
                if (::stat(QFile::encodeName(uuids.filePath(uuid)).constData(), &named) == 0 &&
                    S_ISBLK(named.st_mode) && named.st_rdev == device.st_rdev)
                    return QStringLiteral("uuid ") + uuid;
            }
            // Reached when no UUID matched. The file exists only for loop devices, which are named
            // by their image because the loop number can differ at the next attachment.
            QFile image(QStringLiteral("/sys/dev/block/%1:%2/loop/backing_file")
                            .arg(major(device.st_rdev))
                            .arg(minor(device.st_rdev)));
            if (image.open(QIODevice::ReadOnly)) {
                const QString file = QFile::decodeName(image.readAll().trimmed());
                if (!file.isEmpty())
                    return QStringLiteral("image ") + file;
            }
        }
        return QStringLiteral("device ") + source;
    }
    if (source.contains(QLatin1Char(':')) || source.startsWith(QLatin1Char('/')))
        return entry.type + QLatin1Char(' ') + source;
    // A source such as "tmpfs" is the same for many mounts, so the device number is added to tell
    // them apart.
    return entry.type + QLatin1Char(' ') + source + QStringLiteral(" %1:%2").arg(entry.major).arg(entry.minor);
}

QString PathOnDisk(int fd, const MountEntry& entry) {
    QString path = linkTarget(QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd));
    const QString& point = entry.mountPoint;
    // Pipes and sockets have targets without a leading slash, and the kernel adds " (deleted)" to
    // the name of a removed file.
    if (!path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1String(" (deleted)")))
        return {};
    if (point != QLatin1String("/")) {
        // The added slash keeps "/mnt/database" from passing as a path below "/mnt/data".
        if (path != point && !path.startsWith(point + QLatin1Char('/')))
            return {};
        path = path.mid(point.size());
    }
    // Without its end slash the root joins the rest cleanly: root "/vol", mount point "/mnt/data"
    // and path "/mnt/data/a" give "/vol/a". Root "/" becomes empty, so the mount point itself ends
    // as "/".
    QString root = entry.root;
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    path = root + path;
    return path.isEmpty() ? QStringLiteral("/") : path;
}
