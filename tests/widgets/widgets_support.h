// Shared set-up of the widget-kit tests: the application object, the kit's start-up and a recording
// double of the main window's side.
#pragma once

#include "gui/widgets/widget_host.h"
#include "gui/widgets/widget_kit.h"
#include "support/qt_app.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace oktest {

// Records what the widget kit asks of the main window and answers from its fields.
class RecordingHost : public IWidgetHost {
public:
    std::optional<QRect> geometry;
    bool infoChecked = false;
    QString html;
    std::vector<bool> setInfoCheckedCalls;
    std::vector<bool> externalCalls;
    std::vector<QString> infoTexts;
    int hideDockCalls = 0;

    std::optional<QRect> mainWindowGeometry() const override { return geometry; }
    bool isInfoChecked() const override { return infoChecked; }
    void setInfoChecked(bool on) override {
        setInfoCheckedCalls.push_back(on);
        infoChecked = on;
    }
    void showInfoClickedExternal(bool on) override {
        externalCalls.push_back(on);
        infoChecked = on;
    }
    QString infoHtml() const override { return html; }
    void setInfoText(const QString& text) override { infoTexts.push_back(text); }
    void hideInfoDock() override { ++hideDockCalls; }
};

// Installs a recording host for the lifetime of the fixture.
class HostGuard {
public:
    HostGuard() { WidgetHost::setHost(&host); }
    ~HostGuard() { WidgetHost::setHost(nullptr); }
    HostGuard(const HostGuard&) = delete;
    HostGuard& operator=(const HostGuard&) = delete;
    RecordingHost host;
};

// Base of the widget tests: the kit is initialised once, and no host or resolver stays installed.
class WidgetKitTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitWidgetKit(); }
    void SetUp() override { WidgetHost::setStyleSheetResolver(&plainPalette); }
    void TearDown() override {
        WidgetHost::setHost(nullptr);
        WidgetHost::setStyleSheetResolver({});
        QCoreApplication::processEvents();
    }

    // Stands in for the style engine: every colour placeholder becomes grey, every radius 3 px.
    static QString plainPalette(const QString& sheet) {
        static const QRegularExpression colour("#STYLE_[A-Z]+([+-][0-9]+)?");
        static const QRegularExpression radius("STYLE_BORDERRADIUS([+-][0-9]+)?");
        QString out = sheet;
        out.replace(colour, "#808080");
        out.replace(radius, "3px");
        return out;
    }
};

// Counts events of one type delivered to an object.
class EventCounter : public QObject {
public:
    EventCounter(QObject* target, QEvent::Type type) : m_type(type) { target->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type)
            ++count;
        return false;
    }

private:
    QEvent::Type m_type;
};

} // namespace oktest
