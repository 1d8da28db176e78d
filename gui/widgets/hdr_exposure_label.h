// The program's selectable picture label: the thumbnails of the exposure rows, the undo points, the batch
// window and the preset tiles. The owner fills it like any label and sets the public fields after
// construction to choose how clicks behave.
#pragma once

#include <QLabel>

class HDRExposureLabel : public QLabel {
    Q_OBJECT
public:
    explicit HDRExposureLabel(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~HDRExposureLabel() override;

    // Applies the style of the state and stores it, only while the label is selectable.
    void setSelected(bool selected);
    // Sets the selected or the plain border style, its placeholders resolved by the current palette.
    void updateStyle(bool selected);

    bool m_bSelected = false;
    bool m_bSelectable = true;    // false: clicks still signal, the selection and style never change
    bool m_bKeepSelected = false; // a click on a selected label leaves it selected
    bool m_bLocked = false;       // presses are ignored; double clicks, entering and leaving still signal
    int m_iBorderWidth = 2;       // border of the selected style in pixels

signals:
    void clicked();
    void doubleClicked();
    void entered();
    void left();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
