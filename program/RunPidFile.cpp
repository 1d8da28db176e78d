#include "program/RunPidFile.h"

#include "model/services/FolderHandle.h"
#include "model/services/StagedFile.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtGlobal>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

const char* const kRunPidFileVariable = "ORVANE_KESTOVA_PID_FILE";

namespace {

// The file this process wrote: its folder held open, its name there and the entry as it was put in place.
struct WrittenPidFile {
    FolderHandle folder;
    QString name;
    struct stat entry {};
};

std::optional<WrittenPidFile>& writtenPidFile() {
    static std::optional<WrittenPidFile> written;
    return written;
}

} // namespace

bool writeRunPidFile() {
    if (!qEnvironmentVariableIsSet(kRunPidFileVariable))
        return false;
    const QString path = qEnvironmentVariable(kRunPidFileVariable);
    qunsetenv(kRunPidFileVariable);
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !replaceableTarget(path))
        return false;
    const QByteArray line = QByteArray::number(qint64(::getpid())) + '\n';
    StagedFile file(path);
    if (!file.isOpen() || !file.write(line.constData(), line.size()) || !file.finish())
        return false;
    // The staged file's entry (device and inode) is the one the commit renames into place: it tells this
    // process's file from any other put under the name later.
    struct stat made {};
    if (!file.folder().statAt(file.stagingName(), &made) || !file.commit())
        return false;
    WrittenPidFile written;
    written.folder = file.folder().duplicate();
    written.name = QFileInfo(path).fileName();
    written.entry = made;
    if (written.folder.isValid()) {
        writtenPidFile() = std::move(written);
        // Removed when the process ends by returning from main (the window closed, also on SIGTERM, which
        // closes it) or by exit(). Registered after the record above exists, so it runs before the record is
        // destroyed.
        static const bool registered = std::atexit([] { removeRunPidFile(); }) == 0;
        (void)registered;
    }
    return true;
}

bool removeRunPidFile() {
    std::optional<WrittenPidFile>& written = writtenPidFile();
    if (!written)
        return false;
    const WrittenPidFile file = std::move(*written);
    written.reset();
    // Whatever holds the name is first moved aside, in one step, to a fresh hidden name of its own; only
    // there is it looked at. A test of the name itself followed by its removal could remove a file another
    // start put there in between.
    QString aside;
    bool moved = false;
    for (int attempt = 0; attempt < 8 && !moved; ++attempt) {
        aside =
            QStringLiteral(".%1.ended-%2")
                .arg(file.name)
                .arg(QRandomGenerator::system()->generate64() & 0xffffffffffffULL, 12, 16, QLatin1Char('0'));
        moved = file.folder.renameTo(file.name, file.folder, aside, nullptr, false);
        if (!moved && errno != EEXIST)
            return false; // nothing there any more (or the folder refuses): nothing of ours to remove
    }
    if (!moved)
        return false;
    if (file.folder.sameEntry(aside, file.entry))
        return file.folder.remove(aside);
    // Another start's file: it goes back under its name, unless a still newer one has taken the name
    // meanwhile (that one stays; the older one is left under the hidden name rather than replace it).
    file.folder.renameTo(aside, file.folder, file.name, nullptr, false);
    return false;
}
