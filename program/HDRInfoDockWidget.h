// The info dock: a read-only HTML browser in the common dock frame that shows the help text of whatever the
// user works with, and (as a second instance without title bar) the start page.
#pragma once

#include "gui/widgets/hdr_dialogs.h"

class QTextBrowser;

class HDRInfoDockWidget : public HDRDockWidget {
    Q_OBJECT
public:
    explicit HDRInfoDockWidget(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~HDRInfoDockWidget() override;

    QSize sizeHint() const override { return QSize(1, 1); }

    // Stores the text and shows it in the browser.
    void setInfoText(const QString& html);
    const QString& infoText() const { return m_sInfoText; }
    // The browser's whole document as HTML (also for a stored fragment).
    QString infoHtml() const;

    // True applies the size rules at once and on every show; false frees the dock (1 x 1 to 16777215).
    void setSizeConstrained(bool constrained);
    bool sizeConstrained() const { return m_bSizeConstrained; }

    // The text a dialog keeps here while it shows its own help.
    QString m_sSavedInfoText;

    QTextBrowser* browser() const { return m_pBrowser; }

    void getInfoText(QString& text) override { (void)text; }

signals:
    void closeClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applySizeRules();

    QTextBrowser* m_pBrowser = nullptr;
    QString m_sInfoText;
    bool m_bSizeConstrained = false;
};

// The info dock of the main window, set when the main window builds it.
extern HDRInfoDockWidget* g_pInfoDock;
