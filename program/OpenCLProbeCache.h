// The OpenCL probe's kept result. The probe program answers whether OpenCL may be used; its answer depends only
// on the OpenCL installation, so start-up keeps it in the settings folder together with the installation's
// identity (the ICD files, the driver libraries they name, the ICD loader and the probe program: path, size and
// modification time of each, and the environment variables that choose among them). A later start reuses the
// answer while that identity stays the same and runs the probe again when it changed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace OpenCLProbeCache {

// Where the OpenCL installation lies.
struct Installation {
    // The folder of the ICD files ("*.icd", each naming a driver library), or one ICD file.
    QString vendors;
    // Driver libraries named directly instead of through ICD files.
    QStringList driverLibraries;
    // The folders in which a library name without a folder is looked up, in the loader's order.
    QStringList libraryFolders;
    // The file names of the ICD loader that the program and the probe load.
    QStringList loaderNames;
    // The probe program.
    QString probe;
    // "NAME=value" of the environment variables that choose the installation.
    QStringList environment;
};

// This machine's installation as the ICD loader finds it (its environment variables, /etc/OpenCL/vendors, the
// dynamic linker's library folders), with the given probe program.
Installation systemInstallation(const QString& probe);

// The identity of the installation as text, one line a file or setting; equal texts mean an unchanged
// installation.
QByteArray installationKey(const Installation& where);

// The probe's result: the one kept in `file` when it was kept for the same installation, else runProbe()'s.
// A result of 0 or more (the probe ran and answered) is kept; a negative one (the probe missing, crashed or
// timed out) is not, so the next start runs the probe again. A file that cannot be written only costs the
// next start a probe run.
int probeResult(const QString& file, const Installation& where, const std::function<int()>& runProbe);

// Start-up's probe: the kept result in the settings folder's "openclcheck.ini" for this machine's installation
// and the probe program beside the executable, which runs when there is none.
int keptProbeResult();

} // namespace OpenCLProbeCache
