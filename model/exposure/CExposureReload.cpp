// Reloading a picture from its own file.
#include "model/exposure/CExposure.h"

#include "model/services/CModelProgress.h"

#include <QCoreApplication>

// Reading the file again needs the parallel file loader. Until the loader is connected here no bitmap can be
// had, and the reload reports that it failed.
bool CExposure::Reload() {
    CModelProgress::registerStep(1, false);
    CModelProgress::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Ladevorgang"));
    CModelProgress::message(
        1, named(QCoreApplication::translate("IExposure", "Die Bilddatei konnte nicht neu geladen werden")),
        2);
    return false;
}
