// The usage-statistics dialog: the report of the statistics object in a read-only browser and a close
// button. The report is rebuilt each time the dialog is shown.
#pragma once

#include "gui/widgets/hdr_dialogs.h"

class HDRStatistic;
class QPushButton;
class QShowEvent;

class HDRStatisticWindow : public HDRInfoDialog {
    Q_OBJECT
  public:
    explicit HDRStatisticWindow(QWidget* parent = nullptr, HDRStatistic* statistic = nullptr);

    // The statistics object whose report the dialog shows (the main window's; may be null).
    void setStatistic(HDRStatistic* statistic) { m_pStatistic = statistic; }

    QTextBrowser* browser() const { return m_pBrowser; }
    QPushButton* exitButton() const { return m_pExitButton; }

  public slots:
    void exitClicked();
    // The plain dialog end: this dialog has no help panel.
    void done(int r) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    HDRStatistic* m_pStatistic = nullptr;
    _QTextBrowser* m_pBrowser = nullptr;
    QPushButton* m_pExitButton = nullptr;
};
