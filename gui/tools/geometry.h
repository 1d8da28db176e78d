// The local-mask shapes of an operator and the view in which the user draws them: 32 shapes, each the
// mirror of one mask of eight floats (direction, half sizes, sharpness, exponent, intensity, centre), with
// eight drag handles each, over the current result rendered by the engine.
#pragma once

#include "gui/widgets/gui_opacity.h"
#include "gui/widgets/ranged_values.h"
#include "gui/widgets/tool_types.h"

#include <QObject>
#include <QPoint>

class QMouseEvent;
class QPainter;
class HDRPositionPicker;
class CGeometry;
class CGeometryLabel;

// What the view reads of the dialog it lives in.
class IGeometryLabelOwner {
public:
    virtual ~IGeometryLabelOwner() = default;
    // The mouse is inside the dialog: outlines, markers and the mask tint are shown.
    virtual bool isMouseInside() const = 0;
    // 0 none, 1 the hovered and selected shapes, 2 all shapes.
    virtual int displayMode() const = 0;
    virtual float displayStrength() const = 0;
};

// A pixel rectangle with right and bottom inclusive; empty when x1 - x0 <= 0 or y1 - y0 <= 0.
struct GeometryRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool isEmpty() const { return x1 - x0 <= 0 || y1 - y0 <= 0; }
    bool contains(const QPoint& p) const { return p.x() >= x0 && p.x() <= x1 && p.y() >= y0 && p.y() <= y1; }
};

// The direction and seven values of a shape, in mask order.
struct GeometryValues {
    int direction = 0;
    float values[7] = {0, 0, 0, 0, 0, 0, 0};
};

// Drag handle of a shape; the side mask holds bit 1 left, 2 top, 4 right, 8 bottom.
class CGeometryHandle {
public:
    CGeometryHandle(CGeometry* owner, int mask) : owner(owner), mask(mask) {}

    // Placement and visibility from the shape's frame.
    void update();
    void mouseMove(QMouseEvent* event);
    void paint(QPainter* painter) const;
    // All flags false, position and grab offset 0.
    void clear();

    CGeometry* owner;
    int mask;
    bool visible = false;
    bool hovered = false;
    bool dragging = false;
    QPoint position;
    QPoint grabOffset;
};

class CGeometry : public QObject {
    Q_OBJECT
public:
    enum State { Idle = 0, Hovered = 1, Selected = 2, Moving = 3, Resizing = 4 };
    enum Value { SizeH = 0, SizeV, Sharpness, Exponent, Intensity, CentreX, CentreY, ValueCount };
    static constexpr int kHandles = 8;

    CGeometry(CGeometryLabel* label, int index);
    ~CGeometry() override;

    void reset();
    void setDefaults(bool additive);
    void copyFrom(const CGeometry& other);
    void loadFromPicker(HDRPositionPicker* picker);
    void saveToPicker(HDRPositionPicker* picker) const;
    void writeOverlayEntry(float* block) const;

    bool inUse() const { return direction != 0; }
    QColor colour() const;
    GeometryValues values() const;

    // Label pixels; zeros while the image rectangle is empty.
    QPoint centre() const;
    QPoint halfSize() const;
    void setHalfSize(int w, int h);
    GeometryRect frameRect() const;
    GeometryRect hitRect() const;
    void setCentre(const QPoint& p);

    void mouseMove(QMouseEvent* event);
    void mousePress(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);

    void paintFrame(QPainter* painter) const;
    void paintCross(QPainter* painter) const;
    void paintMarker(QPainter* painter) const;

    const int index;
    CGeometryLabel* const label;
    State state = Idle;
    QPoint grabOffset;
    CGeometryHandle* handles[kHandles];
    int direction = 0;
    CRangedFloat value[ValueCount];

signals:
    void SigUpdateGeometry();
    void SigSelectionChanged();

private:
    void selectAndSignal();
};

// Corner bracket whose arms point along +sx and +sy around the painter's handle position, and the edge bar
// (vertical for a left or right handle, horizontal for a top or bottom one).
void DrawCornerHandle(QPainter* painter, const QPoint& position, int sx, int sy);
void DrawEdgeHandle(QPainter* painter, const QPoint& position, bool horizontalEdge);
// The handle a mask of edges names (1 left, 2 top, 4 right, 8 bottom): a corner for two edges, else a bar.
void DrawHandleOfMask(QPainter* painter, const QPoint& position, int mask);

class CGeometryLabel : public _gui::CBaseLabel {
    Q_OBJECT
public:
    static constexpr int kShapes = 32;
    static constexpr int kBorder = 12;

    // The painter must offer the slots OnUpdateGeometry() and OnSelectionChanged() and may implement
    // IGeometryLabelOwner.
    explicit CGeometryLabel(QWidget* painter);
    ~CGeometryLabel() override;

    void reset();
    void updateView();
    void advancePhase(float ms);

    void addShape(bool additive);
    void selectShape(unsigned index);
    void selectOther(bool next);
    GeometryValues selectedValues() const;
    void duplicateSelected();
    void deleteSelected();
    void invertSelected();
    void clearStates();
    // The lowest-index shape that is Selected, Moving or Resizing; -1 when none.
    int selectedIndex() const;

    CGeometry* shape(int i) const { return m_shapes[i]; }
    const CRangedIntRect& outerRect() const { return m_outer; }
    const CRangedIntRect& imageRect() const { return m_image; }
    float phase() const { return m_phase; }
    const float* overlayBlock() const { return m_overlay; }

    bool ownerMouseInside() const;
    int ownerDisplayMode() const;
    float ownerDisplayStrength() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CPixelBuffer m_buffer;
    CRangedIntRect m_outer;
    CRangedIntRect m_image;
    CGeometry* m_shapes[kShapes];
    float m_phase = 0.0f;
    float m_overlay[8 * kShapes];
    IGeometryLabelOwner* m_pOwnerValues = nullptr;
};
