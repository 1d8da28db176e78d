// The main window's settings dialogs: the options window ("options_window") and the RAW development window,
// built once with the window, reached by the window's slots through their small interfaces.
#include "program/HDRMainWindow.h"

#include "gui/settings/HDROptionsWindow.h"
#include "gui/settings/HDRRAWDevelopmentWindow.h"

#include <QAction>

namespace {

// The options window as the window's slots and output commands use it.
class OptionsWindowPart : public QObject, public IOptionsWindow {
public:
    explicit OptionsWindowPart(HDROptionsWindow* window) : QObject(window), m_pWindow(window) {}
    int exec() override { return m_pWindow->exec(); }
    bool changed() const override { return m_pWindow->wasApplied(); }
    QString defaultSeriesPath() const override { return m_pWindow->defaultSeriesPath(); }
    QString defaultImagePath() const override { return m_pWindow->defaultImagePath(); }
    QString defaultResultPath() const override { return m_pWindow->defaultResultPath(); }
    QString defaultProjectPath() const override { return m_pWindow->defaultPath(0); }
    QString externalEditor() const override { return m_pWindow->selectedExternalEditor(); }
    void chooseExternalEditor() override {
        m_pWindow->selectExternalClicked();
        m_pWindow->applyClicked();
    }

private:
    HDROptionsWindow* m_pWindow;
};

// The RAW development window: run modally, and its group states around an opening from the command line.
class RawDevelopmentWindowPart : public QObject, public IRawDevelopmentWindow {
public:
    explicit RawDevelopmentWindowPart(HDRRAWDevelopmentWindow* window) : QObject(window), m_pWindow(window) {}
    int exec() override { return m_pWindow->exec(); }
    virtual void saveGroupStates() { m_pWindow->saveGroupStates(); }
    virtual void clearGroupStates() { m_pWindow->clearGroupStates(); }
    virtual void restoreGroupStates() { m_pWindow->restoreGroupStates(); }

private:
    HDRRAWDevelopmentWindow* m_pWindow;
};

} // namespace

void HDRMainWindow::createSettingsWindows() {
    // The options window reads "options.ini" and pushes the options into the engine while it is built.
    auto* options = new HDROptionsWindow(this);
    options->setObjectName("options_window");
    installOptionsWindow(new OptionsWindowPart(options));
    auto* raw = new HDRRAWDevelopmentWindow(this);
    installRawDevelopmentWindow(new RawDevelopmentWindowPart(raw));

    connect(propertiesAct, &QAction::triggered, this, &HDRMainWindow::properties);
    connect(rawDevelopmentAct, &QAction::triggered, this, &HDRMainWindow::rawDevelopment);
    propertiesAct->setEnabled(true);
    rawDevelopmentAct->setEnabled(true);
}

QString HDRMainWindow::defaultPath(int i) const {
    if (!m_pOptionsWindow)
        return QString();
    switch (i) {
    case 0:
        return m_pOptionsWindow->defaultProjectPath();
    case 1:
        return m_pOptionsWindow->defaultSeriesPath();
    case 2:
        return m_pOptionsWindow->defaultImagePath();
    case 3:
        return m_pOptionsWindow->defaultResultPath();
    default:
        return QString();
    }
}

void HDRMainWindow::rawDevelopment() {
    if (m_pRawDevelopmentWindow)
        m_pRawDevelopmentWindow->exec();
}
