// What the widget kit needs from the program around it: the style-sheet resolver, the main window's
// geometry, its info action and the info dock. The widget kit does not link the application layer; the
// application installs these process-wide at start-up (the style engine registers the resolver, the main
// window the rest). With nothing installed, sheets pass unchanged, centring uses the primary screen's
// available area and the info steps are skipped.
#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <optional>

// The main window's side of the widget kit. Called on the interface thread only.
class IWidgetHost {
public:
    virtual ~IWidgetHost() = default;

    // The main window's geometry rectangle (left, top, right, bottom); none while it has none to offer.
    virtual std::optional<QRect> mainWindowGeometry() const = 0;

    // State of the main window's checkable info action.
    virtual bool isInfoChecked() const = 0;
    // Sets the info action without emitting its signals, then shows the info dock when the action is
    // enabled and on, and hides it otherwise.
    virtual void setInfoChecked(bool on) = 0;
    // Sets the info action with its signals, so the action's own handling shows or hides the info dock.
    virtual void showInfoClickedExternal(bool on) = 0;

    // The info dock's whole browser content as HTML.
    virtual QString infoHtml() const = 0;
    // Stores the text in the info dock and shows it in its browser.
    virtual void setInfoText(const QString& html) = 0;
    // Hides the info dock (a dialog with a help panel takes its place while it is shown).
    virtual void hideInfoDock() = 0;

    // The caption the image preview draws beside its radius display; radius sliders send their name on
    // every paint. No other effect.
    virtual void setRadiusText(const QString& text) { (void)text; }
};

namespace WidgetHost {

using StyleSheetResolver = std::function<QString(const QString&)>;

// Installs the resolver of "#STYLE_..." placeholders; an empty function removes it.
void setStyleSheetResolver(StyleSheetResolver resolver);
// The sheet with every placeholder replaced by the current palette; unchanged with no resolver installed.
QString resolveStyleSheet(const QString& sheet);

// Installs the main window's side (null removes it). The host must outlive its installation.
void setHost(IWidgetHost* host);
IWidgetHost* host();

// The main window's geometry, or the primary screen's available geometry with no host (or none at all
// without a screen).
std::optional<QRect> centringGeometry();

} // namespace WidgetHost

class QWidget;
// Moves the widget's frame so that its centre is the main window's centre ((left + right) / 2,
// (top + bottom) / 2, halves truncated toward zero); no resizing.
void CenterOnMainWindow(QWidget* widget);
