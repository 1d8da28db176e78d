// The compare dock: the picture before and after the current step either side of a movable split line, and
// a luminance scale with two threshold markers that highlights brightness zones in the view.
#pragma once

#include "gui/widgets/gui_opacity.h"
#include "gui/widgets/ranged_values.h"
#include "gui/widgets/tool_types.h"

#include <QDockWidget>
#include <QLine>

class QButtonGroup;
class QPushButton;
class CLuminanceLabel;

// The pictures the dock compares; the main window installs its own.
class ICompareSource {
public:
    virtual ~ICompareSource() = default;
    virtual bool isExposureDockVisible() const = 0;
    // 16-bit RGB pictures with their sizes; null when there is none.
    virtual const quint16* exposureBuffer(int& width, int& height) const = 0;
    virtual const quint16* seriesBuffer(int& width, int& height) const = 0;
    virtual const quint16* displayBuffer(int& width, int& height) const = 0;
};

class CCompareSplitLine {
public:
    void reset();
    // Takes the image rectangle in label pixels (right and bottom exclusive); one under 10 px either way
    // leaves the line empty.
    void setImageRect(const CRangedIntRect& rect);
    const CRangedIntRect& imageRect() const { return m_rect; }
    bool isEmpty() const { return m_rect.isEmpty(); }

    QLine centreLine() const;
    double travelLength() const;
    // The line as drawn and hit-tested.
    QLine line() const;
    QPoint midpoint() const;
    double distanceTo(const QPoint& p) const;
    CRangedRect normalisedLine() const;

    void mouseMove(const QPoint& p, bool buttonHeld);
    void mousePress(const QPoint& p, bool left);
    void mouseRelease(const QPoint& p);
    void leave();

    bool hover = false;
    bool drag = false;
    int orientation = 1;
    QPoint grabOffset;
    CRangedFloat split{0.5f};

private:
    bool contains(const QPoint& p) const;
    void testHover(const QPoint& p);
    CRangedIntRect m_rect;
};

class CCompareLabel : public _gui::CBaseLabel {
    Q_OBJECT
public:
    CCompareLabel(QWidget* owner, const ICompareSource* const* source);
    void updateView(int zoneMode, bool swap, CLuminanceLabel* scale);
    CRangedRect splitLine() const { return m_line.normalisedLine(); }
    CCompareSplitLine& line() { return m_line; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const ICompareSource* const* m_ppSource;
    CPixelBuffer m_buffer;
    CCompareSplitLine m_line;
};

class CLuminanceMarker {
public:
    void clearMouse();
    CRangedFloat value;
    bool hover = false;
    bool dragging = false;
    int grabOffset = 0;
};

class CLuminanceLabel : public _gui::CBaseLabel {
    Q_OBJECT
public:
    explicit CLuminanceLabel(QWidget* owner);
    void updateBar(int zoneMode);
    CRangedFloat threshold(int index) const;
    void resetMarkers();
    float valueAt(int x) const;
    int positionOf(float v) const;
    CLuminanceMarker& marker(int i) { return m_markers[i & 1]; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool hits(const CLuminanceMarker& m, int x) const;
    CLuminanceMarker m_markers[2];
    CPixelBuffer m_buffer;
};

class CCompareDockWidget : public QDockWidget {
    Q_OBJECT
public:
    CCompareDockWidget(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    void setSource(const ICompareSource* source) { m_pSource = source; }
    void reset();
    bool updateIfVisible();
    void updateFloatingSize(bool adjust);

    CCompareLabel* compareLabel() const { return m_pCompare; }
    CLuminanceLabel* luminanceLabel() const { return m_pLuminance; }
    bool isSwapped() const { return m_bSwap; }
    int zoneMode() const { return m_bLuminance ? m_iMode + 1 : 0; }

signals:
    void SigClosed();

public slots:
    void OnUpdate();
    void OnOrientationChanged(int id);
    void OnFlipSide(bool on);
    void OnLuminanceEnable(bool on);
    void OnLuminanceMode();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    // Refreshes now, or once the operation running on this thread has ended.
    void refreshWhenFree();
    void updateEnabledStates();
    void updateOrientationIcons();
    void updateModeIcon();

    bool m_bSwap = false;
    bool m_bLuminance = false;
    int m_iMode = 0;
    const ICompareSource* m_pSource = nullptr;
    CCompareLabel* m_pCompare = nullptr;
    QPushButton* m_pOrientation[4] = {};
    QPushButton* m_pSwap = nullptr;
    QPushButton* m_pLuminanceToggle = nullptr;
    QPushButton* m_pModeButton = nullptr;
    CLuminanceLabel* m_pLuminance = nullptr;
    QButtonGroup* m_pGroup = nullptr;
};
