/*
 * Runs a helper executable as a child process and turns its end into one int: the exit code if it
 * ended normally, otherwise a negative constant.
 */
#include "mp_opencl_probe.h"

#include "engine/mp_program_file.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

QString MP_OpenCLProbeProgram() { return MP_ProgramFolderPath() + QStringLiteral("/OpenCLCheck"); }

int MP_RunOpenCLProbe(int timeoutMs) { return MP_RunOpenCLProbeProgram(MP_OpenCLProbeProgram(), timeoutMs); }

int MP_RunOpenCLProbeProgram(const QString& program, int timeoutMs) {
    // Only a regular, executable file given by an absolute path is started, directly and without a shell.
    const QFileInfo info(program);
    if (!info.isAbsolute() || !info.isFile() || !info.isExecutable())
        return MP_PROBE_MISSING;
    QProcess process;
    process.setProgram(info.absoluteFilePath());
    process.setArguments(QStringList());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs))
        return MP_PROBE_MISSING;
    // The start wait and this one each get the full timeout, so with 30000 a call can last about
    // 60 seconds.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits without limit after the kill, so the child is gone before its QProcess is
        // destroyed.
        process.waitForFinished(-1);
        return MP_PROBE_TIMEOUT;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return MP_PROBE_CRASHED;
    return process.exitCode();
}
