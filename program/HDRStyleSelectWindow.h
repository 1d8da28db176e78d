// The free-style chooser: a colour field to pick the base colour of the free palette, a swatch of the
// chosen colour, and the bright and rounded options.
#pragma once

#include "gui/widgets/hdr_dialogs.h"

#include <QLabel>

class QCheckBox;
class QPushButton;

// A label that reports presses and drags as positions in its own size, each clamped to [0.001, 0.999].
class HDRStyleColorLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void valueSelected(float x, float y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void report(const QPointF& position);
};

class HDRStyleSelectWindow : public HDRInfoDialog {
    Q_OBJECT
public:
    explicit HDRStyleSelectWindow(QWidget* parent = nullptr);

    // Committed and working colour and rounded flag; the rounded box follows the flag.
    void setStyle(int color, bool rounded);

    int m_iColor = 0x5F5F5F;
    bool m_bBorder = true;
    int m_iCurrentColor = 0x5F5F5F;
    bool m_bCurrentBorder = true;
    float m_fX = 0.5f;
    float m_fY = 0.5f;
    HDRStyleColorLabel* m_pColorSelectLabel = nullptr;
    HDRStyleColorLabel* m_pColorLabel = nullptr;
    QCheckBox* m_pBorderCheckBox = nullptr;
    QCheckBox* m_pBrightCheckBox = nullptr;
    QPushButton* m_pDiscardButton = nullptr;
    QPushButton* m_pConfirmButton = nullptr;

    void updateColorLabels(float x, float y);

public slots:
    void styleColorSelected(float x, float y);
    void brightCheckBoxClicked();
    void borderCheckBoxClicked();
    void discardClicked();
    void confirmClicked();
    void done(int result) override { QDialog::done(result); }

protected:
    void showEvent(QShowEvent* event) override;
};
