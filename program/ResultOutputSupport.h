// Small helpers shared by the sources of CResultOutput's commands.
#pragma once

#include "engine/mp_settings.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/IMainWindowServices.h"
#include "program/CResultOutput.h"

#include <QFileInfo>
#include <QString>

#include <cstdio>

namespace result_output {

// One console line (stdout, flushed).
inline void printLine(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

inline HDRStatistic* statistic() { return IMainWindowServices::current()->statistic(); }

// The file name for the result: the series name, or "MyImage" without one.
inline QString resultFileName() {
    const CExposureSeries* series = CExposureSeries::current();
    const QString name = series ? series->SeriesName(100) : QString();
    return name.isEmpty() ? CResultOutput::tr("MyImage") : name;
}

// Preview mode is on and the preview is smaller than the picture.
inline bool previewQuestionNeeded() {
    return CApplicationSettings::instance()->previewMode.load() && MP_UI_GetPreviewScale() < 1.0f;
}

// Whether writing to path replaces something: a file or a link (a dangling one included). A folder is
// never replaced; the write fails and the writer says so.
inline bool replacesAFile(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() || (info.exists() && !info.isDir());
}

} // namespace result_output
