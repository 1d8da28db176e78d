// Waiting for the batch window and checking what a batch run wrote, shared by the batch window's own tests and
// the run through the main window's peers.
#pragma once

#include <FreeImage.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace oktest {

// Processes events until the condition holds or the time is up; returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The run wrote exactly <prefix>0_png.jpg .. <prefix>2_png.jpg into `target`, each byte-identical to the file of
// the same name in `refs` and 600 x 500 when read back.
inline void expectThreeResultsEqual(const QString& target, const QString& refs, const QString& prefix, int tasks) {
    ASSERT_EQ(QDir(target).entryList(QDir::Files, QDir::Name),
              QStringList({prefix + "0_png.jpg", prefix + "1_png.jpg", prefix + "2_png.jpg"}))
        << tasks;
    for (int i = 0; i < 3; ++i) {
        const QString name = QString("%1%2_png.jpg").arg(prefix).arg(i);
        const QByteArray mine = fileBytes(target + "/" + name);
        EXPECT_FALSE(mine.isEmpty());
        EXPECT_TRUE(mine == fileBytes(refs + "/" + name)) << name.toStdString() << " tasks " << tasks;
        FIBITMAP* back = FreeImage_Load(FIF_JPEG, QFile::encodeName(target + "/" + name).constData(), 0);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(FreeImage_GetWidth(back), 600u);
        EXPECT_EQ(FreeImage_GetHeight(back), 500u);
        FreeImage_Unload(back);
    }
}

} // namespace oktest
