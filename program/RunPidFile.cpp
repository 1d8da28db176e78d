#include "program/RunPidFile.h"

#include "model/services/StagedFile.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <unistd.h>

const char* const kRunPidFileVariable = "ORVANE_KESTOVA_PID_FILE";

bool writeRunPidFile() {
    if (!qEnvironmentVariableIsSet(kRunPidFileVariable))
        return false;
    const QString path = qEnvironmentVariable(kRunPidFileVariable);
    qunsetenv(kRunPidFileVariable);
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !replaceableTarget(path))
        return false;
    const QByteArray line = QByteArray::number(qint64(::getpid())) + '\n';
    StagedFile file(path);
    return file.isOpen() && file.write(line.constData(), line.size()) && file.commit();
}
