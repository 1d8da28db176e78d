// The zoomable picture view of the spot-repair window: up to 100 circular repair spots, each copying a patch
// from its source position over its target position, placed, dragged, selected, resized and deleted with the
// mouse; zoom by the wheel, pan by dragging beside the spots. The view builds the spot list the repair
// functions take and asks the engine for the best source of every spot whose source is automatic.
#pragma once

#include "engine/fusion/mp_stencil.h"
#include "gui/widgets/gui_opacity.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>

class QPainter;
class QPixmap;
class QPen;
class CStencilLabel;
class CStencilSpot;

// The values of one spot (positions are fractions of the picture, the radius a fraction of its shorter side).
struct SStencilSpotValues {
    bool automatic = true;
    float radius = 0.025f;
    double targetX = 0.5;
    double targetY = 0.5;
    double sourceX = 0.5;
    double sourceY = 0.5;
};

// What the view reads of the window that holds it.
class IStencilLabelOwner {
public:
    virtual ~IStencilLabelOwner() = default;
    // The 16-bit RGB picture being repaired; null or a zero size when there is none.
    virtual const uint16_t* stencilImage(int& width, int& height) const = 0;
    // The values a new spot takes.
    virtual SStencilSpotValues templateSpot() const = 0;
    virtual bool isNewSpotMode() const = 0;
    virtual bool showSources() const = 0;
    // The mouse is over the window; the spots are drawn only then.
    virtual bool isMouseInside() const = 0;
    // Preview 0 (repaired) or 1 (unrepaired); null when there is none.
    virtual QPixmap* pixmap(int index) = 0;
};

// The best-match search (the engine's by default); tests put a double in its place.
using StencilSearchFunction = int (*)(float quality, int count, int index, const float* x, const float* y,
                                      const float* radius, int width, int height, const uint16_t* image,
                                      float* sourceX, float* sourceY);

class CStencilHandle {
public:
    enum Kind { Target = 1, Source = 2 };
    CStencilHandle(CStencilSpot* spot, int kind) : m_pSpot(spot), m_iKind(kind) {}

    int kind() const { return m_iKind; }
    CStencilSpot* spot() const { return m_pSpot; }
    QPointF position() const; // normalised
    void setPosition(const QPointF& q);

    // On a press at image position q: a hovered handle becomes selected on a left press and keeps its offset;
    // one that is not hovered is unselected.
    void grab(const QPointF& q, bool left);
    void mouseMove(const QPoint& p, const QPointF& q, bool held);
    void paint(QPainter* painter) const;
    QPen pen() const;
    float radius() const;
    void clearFlags();

    bool hovered = false;
    bool selected = false;
    double offsetX = 0.0;
    double offsetY = 0.0;

private:
    CStencilSpot* m_pSpot;
    int m_iKind;
};

class CStencilSpot {
public:
    explicit CStencilSpot(CStencilLabel* owner);
    CStencilSpot(const CStencilSpot&) = delete;
    CStencilSpot& operator=(const CStencilSpot&) = delete;

    void clear();
    // Takes the values (not the handle flags) of `values` and the active flag.
    void assign(const SStencilSpotValues& values, bool isActive);
    SStencilSpotValues values() const;

    bool isHovered() const { return target.hovered || source.hovered; }
    bool isSelected() const { return target.selected || source.selected; }
    // 2 source hovered, 1 target hovered, 0 none or inactive.
    int hoveredHandle() const;
    void moveBy(double dx, double dy);
    void clampToImage();
    void grab(const QPointF& q, bool left);
    void unselect();
    QPointF targetPos() const;
    QPointF sourcePos() const;
    // Whether this spot's source circle touches `other`'s target circle (label pixels).
    bool sourceTouches(const CStencilSpot& other) const;
    void paint(QPainter* painter) const;
    QPen pen() const;

    CStencilLabel* owner() const { return m_pOwner; }

    bool active = false;
    bool automatic = true;
    float radius = 0.025f;
    double targetX = 0.5;
    double targetY = 0.5;
    double sourceX = 0.5;
    double sourceY = 0.5;
    CStencilHandle target{this, CStencilHandle::Target};
    CStencilHandle source{this, CStencilHandle::Source};

private:
    CStencilLabel* m_pOwner;
};

class CStencilLabel : public _gui::CBaseLabel {
    Q_OBJECT
public:
    static constexpr int kMaxSpots = MP_STENCIL_MAX_SPOTS;

    CStencilLabel(QWidget* owner, IStencilLabelOwner* data);
    ~CStencilLabel() override;

    void resetView();
    void clearSpots();
    void updateLayout();
    bool canEdit() const;
    QPointF toImage(const QPoint& p) const;
    QPointF toLabel(const QPointF& q) const;
    float pixelRadius(float fraction) const;
    void zoomBy(float factor);
    // Visible part of the picture (x, y, w, h) in fractions.
    QRectF visibleRect() const;

    int spotCount() const;
    int selectedSpot() const;
    bool hasSelectedSpot() const { return selectedSpot() >= 0; }
    int hoveredSpot() const;
    SStencilSpotValues spotData(int index) const;
    CStencilSpot* spot(int index) const { return (index >= 0 && index < kMaxSpots) ? m_pSpots[index] : nullptr; }
    const StencilSpotList& spotList();

    void findBestMatch(int index);
    void rematchOverlapping(int index);
    // While targets and radii stay as they are, a spot's search gives the same source however often it
    // runs: between these two calls each spot is searched at most once.
    void beginSearchBatch();
    void endSearchBatch();
    void sortBySize();
    int placeSpot(const QPointF& q);
    void deleteSelected();
    void selectOther(int start, bool forward);
    void moveSelected(const QPoint& d);
    void updateHover(const QPoint& p, const QPointF& q, bool held);
    void unselectAll();
    void clampSpots();

    float zoom() const { return m_fZoom; }
    QPointF centre() const { return {m_dCentreX, m_dCentreY}; }
    QRectF viewRect() const { return m_viewRect; }
    QRectF displayRect() const { return m_displayRect; }
    QRectF imageRect() const { return m_imageRect; }
    IStencilLabelOwner* data() const { return m_pData; }
    void setSearchFunction(StencilSearchFunction fn) { m_pSearch = fn; }

signals:
    void SigSetNewStencil(bool on);
    void SigToggleBestMatch();
    void SigCreatePixmap();

public slots:
    void OnSetZoomCenter(QPointF centre);
    void OnWheel(int delta, QPoint position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void storeMouse(const QPoint& p);
    void paintFrame(QPainter* painter) const;
    void paintSpots(QPainter* painter) const;
    void paintCursor(QPainter* painter) const;
    bool hasImage() const;

    IStencilLabelOwner* m_pData;
    StencilSearchFunction m_pSearch;
    CStencilSpot* m_pSpots[kMaxSpots] = {};
    StencilSpotList m_list{};
    float m_fZoom = 1.0f;
    double m_dCentreX = 0.5, m_dCentreY = 0.5;
    double m_dRatioX = 1.0, m_dRatioY = 1.0;
    QPointF m_mouseFraction;
    QPointF m_panAnchor;
    QRectF m_viewRect, m_imageRect, m_displayRect;
    double m_dCentreMin[2] = {0, 0};
    double m_dCentreExtent[2] = {0, 0};
    QPointF m_mouseImage;
    bool m_bPanning = false;
    bool m_bMouseInside = false;
    bool m_bSearchBatch = false;
    bool m_bSearched[kMaxSpots] = {};
};
