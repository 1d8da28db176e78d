// The small dock that shows the histogram of the current picture. It holds the picture and the choice of
// what to draw; the main window renders the picture at the label's size and hands it over with setPixmap.
#pragma once

#include "gui/widgets/hdr_dialogs.h"

#include <QLabel>

class QCheckBox;

// A label that reports any mouse press on it.
class _QLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class HDRHistogramDockWidget : public HDRDockWidget {
    Q_OBJECT
public:
    HDRHistogramDockWidget(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~HDRHistogramDockWidget() override;

    void getInfoText(QString& text) override { (void)text; }
    void setPixmap(const QPixmap& pixmap);

    // The luminance, red, green and blue channels and the cumulative form. Only the last is ever shown.
    QCheckBox* m_pLuminance = nullptr;
    QCheckBox* m_pRed = nullptr;
    QCheckBox* m_pGreen = nullptr;
    QCheckBox* m_pBlue = nullptr;
    QCheckBox* m_pCumulative = nullptr;
    _QLabel* m_pPicture = nullptr;

signals:
    void updateHistogram();
    void showHistogram();
    void closeClicked();

public slots:
    void checkBoxToggled();
    void labelClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
};
