// The recording double of the widget kit's host (the main window's side of the kit) and the guard that
// installs it for a test's lifetime. Shared by every layer whose widgets talk to the host.
#pragma once

#include "gui/widgets/widget_host.h"

#include <QRect>
#include <QRegularExpression>
#include <QString>

#include <optional>
#include <vector>

namespace oktest {

// Stands in for the style engine: every colour placeholder becomes grey, every radius 3 px.
inline QString plainPalette(const QString& sheet) {
    static const QRegularExpression colour("#STYLE_[A-Z]+([+-][0-9]+)?");
    static const QRegularExpression radius("STYLE_BORDERRADIUS([+-][0-9]+)?");
    QString out = sheet;
    out.replace(colour, "#808080");
    out.replace(radius, "3px");
    return out;
}

// Records what the widget kit asks of the main window and answers from its fields.
class RecordingHost : public IWidgetHost {
public:
    std::optional<QRect> geometry;
    bool infoChecked = false;
    QString html;
    std::vector<bool> setInfoCheckedCalls;
    std::vector<bool> externalCalls;
    std::vector<QString> infoTexts;
    std::vector<QString> radiusTexts;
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
    void setRadiusText(const QString& text) override { radiusTexts.push_back(text); }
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

} // namespace oktest
