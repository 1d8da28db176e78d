// Base classes of the program's dialogs and docks, and the styled message and input boxes.
#pragma once

#include <QDialog>
#include <QDockWidget>
#include <QInputDialog>
#include <QMessageBox>
#include <QTextBrowser>

class QContextMenuEvent;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QShowEvent;
class QVBoxLayout;

// A read-only browser without a context menu.
class _QTextBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// Base of every program dialog: window-modal, fixed to the size of its content, with a close button only.
// A subclass fills mainLayout() and may then call createInfoPanel() to add the help panel at the right
// edge, which shows the info dock's text and carries the info choice back to the main window on closing.
class HDRInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit HDRInfoDialog(QWidget* parent = nullptr);
    ~HDRInfoDialog() override;

    // Appends the help panel; call once, after the content is in the main layout.
    void createInfoPanel();

    QHBoxLayout* mainLayout() const { return m_pMainLayout; }
    bool hasInfoPanel() const { return m_pInfoButton != nullptr; }

signals:
    void showInfo(bool on);

public slots:
    // Hands the help choice to the main window (with a panel), then ends the dialog.
    void done(int result) override;

protected slots:
    void infoButtonClicked();

protected:
    // Refreshes the panel from the info dock (with a panel), hides the dock and centres the dialog on the
    // main window.
    void showEvent(QShowEvent* event) override;

    QHBoxLayout* m_pMainLayout = nullptr;
    QVBoxLayout* m_pPanelLayout = nullptr;
    QPushButton* m_pInfoButton = nullptr;
    _QTextBrowser* m_pInfoBrowser = nullptr;
};

// Resizes the widget to its contents; with center set, resizes once more and centres its frame on the main
// window.
void AdjustAndCenterOnMainWindow(QWidget* widget, bool center);

// The styled question box: an optional accept button (yes role) and a reject button (no role, the default).
class HDRMessageBox : public QMessageBox {
public:
    HDRMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                  const QString& acceptText, const QString& rejectText);
    ~HDRMessageBox() override;

    void setAcceptDefault();
    // True when the button the user clicked is the accept button.
    bool isAccepted() const;

    QPushButton* acceptButton() const { return m_pAcceptButton; }
    QPushButton* rejectButton() const { return m_pRejectButton; }

private:
    QPushButton* m_pAcceptButton = nullptr;
    QPushButton* m_pRejectButton = nullptr;
};

// The styled text-input box; read the entry with textValue() after exec().
class HDRInputDialog : public QInputDialog {
public:
    HDRInputDialog(QWidget* parent, const QString& title, const QString& label, const QString& text,
                   const QString& okText, const QString& cancelText);
};

// Base of every dock of the main window: 282 pixels wide, left or right, movable and floatable but not
// closable, with a scrolling inner page that subclasses fill through contentLayout().
class HDRDockWidget : public QDockWidget {
    Q_OBJECT
public:
    explicit HDRDockWidget(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~HDRDockWidget() override;

    // Marks the dock as the active one (">> title <<") and hands its help text to the info dock, or
    // shows the plain title again.
    void setActive(bool active);

    // Writes the dock's help text into the string; leaving it untouched yields an empty text.
    virtual void getInfoText(QString& text) = 0;

    const QString& title() const { return m_title; }
    QWidget* innerWidget() const { return m_pInnerWidget; }
    QScrollArea* scrollArea() const { return m_pScrollArea; }
    QVBoxLayout* contentLayout() const { return m_pContentLayout; }

    // Room the title bar's own buttons and margins take beside the title, in pixels.
    static constexpr int kTitleBarReserve = 56;

protected:
    // A title that the title bar has to elide is the dock's tool tip in full.
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void updateTitleTip();

    QString m_title;
    QWidget* m_pInnerWidget = nullptr;
    QScrollArea* m_pScrollArea = nullptr;
    QVBoxLayout* m_pContentLayout = nullptr;
};
