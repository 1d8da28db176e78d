// Pictures a test keeps for a look by eye: written only when OK_GRAB_DIR names a folder of the developer's,
// never to a fixed path in the shared /tmp.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QtGlobal>

namespace oktest {

inline bool keepGrab(const QImage& picture, const QString& name) {
    if (qEnvironmentVariableIsEmpty("OK_GRAB_DIR"))
        return true;
    return picture.save(qEnvironmentVariable("OK_GRAB_DIR") + "/" + name);
}

inline bool keepGrab(const QPixmap& picture, const QString& name) { return keepGrab(picture.toImage(), name); }

} // namespace oktest
