// The single-instance channel of the settings folder, owned by a test as the running program's application
// object owns it, so that a real later start of the program hands its command line to the window under test.
#pragma once

#include "program/HDRApplication.h"
#include "program/HDRMainWindow.h"
#include "program/ProgramStartup.h"
#include "program_support.h"

#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace oktest {

class RunningInstance {
  public:
    explicit RunningInstance(HDRMainWindow& w) : lock_(oktest::settingsFolder() + "instance.lock") {
        EXPECT_TRUE(lock_.tryLock(0));
        QString why;
        const QString endpoint = CInstanceChannel::endpoint(Startup::programKey(), oktest::settingsFolder(), &why);
        EXPECT_FALSE(endpoint.isEmpty()) << why.toStdString();
        EXPECT_TRUE(channel_.open(endpoint, &why)) << why.toStdString();
        QObject::connect(&channel_, &CInstanceChannel::messageAvailable, &w, &HDRMainWindow::receiveMessage);
        QObject::connect(&channel_, &CInstanceChannel::messageAvailable, [this] { ++received; });
        // As the application object once it polls: each hand-over is announced as soon as it has arrived
        // whole (no poll timer here, so that the tests show that road), also during a real-time preview.
        QObject::connect(&channel_, &CInstanceChannel::messageWaiting, &channel_, &CInstanceChannel::poll,
                         Qt::QueuedConnection);
        HDRApplication::passDuringPlayback(&channel_);
    }
    // Starts the program again with the arguments; it hands them over and ends.
    void startAgain(const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LSAN_OPTIONS", "suppressions=" OK_SOURCE_ROOT "/tests/lsan.supp");
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(OK_PROGRAM_DIR "/orvane-kestova-professional"), arguments);
        ASSERT_TRUE(process->waitForStarted(10000));
        processes_.push_back(std::move(process));
    }
    // Waits for the later starts to end; true when each ended with success (it handed its line over).
    bool allHandedOver() {
        for (const auto& p : processes_)
            if (!p->waitForFinished(60000) && p->state() != QProcess::NotRunning)
                return false;
        for (const auto& p : processes_)
            if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
                return false;
        return true;
    }

    // The hand-overs the window has received.
    int received = 0;

  private:
    QLockFile lock_;
    CInstanceChannel channel_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace oktest
