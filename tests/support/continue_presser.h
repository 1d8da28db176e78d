// Presses the continue button of a progress window kept open by an error, through its window, and keeps the
// log it showed; and the record of a program start a launcher double takes.
#pragma once

#include "gui/widgets/hdr_progress.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

namespace oktest {

struct Launch {
    QString program;
    QStringList arguments;
};

class ContinuePresser {
public:
    ContinuePresser() {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            HDRProgressThread* thread = HDRProgressThread::current();
            if (!thread || !thread->window())
                return;
            QPushButton* button = thread->window()->continueButton();
            if (!button || !button->isVisible()) {
                m_pressed = nullptr;
                return;
            }
            // A press takes effect when the window's wait ends; under load the next tick can come first and
            // find the button still shown. The same button is pressed again only once it was seen hidden, or
            // after a second in case it was hidden and shown again between two ticks.
            if (button == m_pressed && m_sincePress.elapsed() < 1000)
                return;
            log = thread->window()->log()->toPlainText();
            bar = thread->window()->progressBar()->value();
            QWidget* top = button->window();
            QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, button->mapTo(top, button->rect().center()));
            ++presses;
            m_pressed = button;
            m_sincePress.start();
        });
        m_timer.start();
    }
    int presses = 0;
    QString log;
    int bar = -1; // the progress bar's value (0 to 100) when continue was last pressed

private:
    QTimer m_timer;
    QPointer<QPushButton> m_pressed;
    QElapsedTimer m_sincePress;
};

} // namespace oktest
