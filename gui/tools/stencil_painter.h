// The spot-repair window: the stencil view with its repair spots, a navigator with the whole picture and the
// visible part, and the controls that create, size, match and delete spots. It renders the repaired preview
// for the view and the unrepaired picture for the navigator, and hands its spots to the post-processing run
// of the main result.
#pragma once

#include "gui/tools/stencil_view.h"
#include "gui/widgets/tool_types.h"
#include "pipeline/stencil_repair.h"

#include <QDialog>

#include <functional>

class CPixmapRequest;
class HDRSlider;
class QPushButton;
namespace _gui {
class COpacityGroupBox;
class COpacityPushButton;
class HDROpacitySlider;
} // namespace _gui

// Scratch array of 16-bit values; the 16-bit twin of CPixelBuffer.
class CPixelBuffer16 {
public:
    CPixelBuffer16() = default;
    ~CPixelBuffer16();
    CPixelBuffer16(const CPixelBuffer16&) = delete;
    CPixelBuffer16& operator=(const CPixelBuffer16&) = delete;

    // Storage for n values: the present storage when its capacity is at least n, else new zero-filled
    // storage. Null when the storage cannot be had (the buffer is then empty).
    quint16* reserve(quint64 n);
    void clear();

    quint64 capacity = 0;
    quint16* data = nullptr;
};

class CStencilPainter;

// The navigator: the whole unrepaired picture with the view's visible part framed; a press or drag centres
// the view on the point, the wheel zooms it.
class CRadarLabel : public _gui::CBaseLabel {
    Q_OBJECT
public:
    CRadarLabel(QWidget* owner, CStencilPainter* painter);
    void reset();
    void updateLayout();
    QPointF toImage(const QPoint& p) const;
    QRectF displayRect() const { return m_displayRect; }

signals:
    void SigSetZoomCenter(QPointF centre);
    void SigWheel(int delta, QPoint position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CStencilPainter* m_pPainter;
    bool m_bPressed = false;
    QRectF m_contentsRect, m_imageRect, m_displayRect;
};

class CStencilPainter : public QDialog, public IStencilLabelOwner, public IStencilRepair {
    Q_OBJECT
public:
    explicit CStencilPainter(QWidget* parent = nullptr);
    ~CStencilPainter() override;

    // A run in two halves (exec = begin, the modal dialog, end). begin is false and shows nothing for a null
    // picture or a zero size. The caller's picture is only read.
    void exec(quint16* image, int width, int height);
    using QDialog::exec;
    bool begin(quint16* image, int width, int height);
    void end();

    void reset();
    bool prepareBuffers(int width, int height);
    void releasePixmaps();
    void refresh();
    void updateControls();
    void resizeSelected(bool finished);
    void matchSelected(bool toggle);

    static float relativeSize(float radius);
    static float radiusOf(float relative);

    // IStencilLabelOwner
    const uint16_t* stencilImage(int& width, int& height) const override;
    SStencilSpotValues templateSpot() const override { return m_template; }
    bool isNewSpotMode() const override { return m_bNewSpotMode; }
    bool showSources() const override { return m_bShowSources; }
    bool isMouseInside() const override { return m_bMouseInside; }
    QPixmap* pixmap(int index) override;

    // IStencilRepair: the spots while they are switched on.
    bool repairSpots(StencilSpotList& list) override;

    CStencilLabel* view() const { return m_pView; }
    CRadarLabel* navigator() const { return m_pRadar; }
    float variationIntensity() const { return m_fIntensity; }
    bool isVariationOn() const { return m_bVariation; }
    bool areSpotsOn() const { return m_bSpotsOn; }
    // How many times the previews were rendered.
    int previewRenders() const { return m_iRenders; }
    // Where the recalculation reports its progress (the progress window by default).
    void setProgressSink(std::function<void(int, float)> sink) { m_progressSink = std::move(sink); }

public slots:
    void OnUpdate();
    void OnSetNewStencil(bool on);
    void OnCreatePixmap();
    void OnEnableVariation(bool on);
    void OnVariationIntensityUpdated();
    void OnEnableStencils(bool on);
    void OnShowSources(bool on);
    void OnRecalcAll();
    void OnDeleteAll();
    void OnNewStencil(bool on);
    void OnNewSizeUpdated();
    void OnSizeUpdated();
    void OnSizeUpdateFinished();
    void OnBestMatch();
    void OnToggleBestMatch();
    void OnDeleteSelected();
    void OnFinish();
    void OnSelectOther(int forward);
    void OnMoveStencil(int kind);
    void OnSizePlus();
    void OnSizeMinus();

protected:
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void renderPreviews();

    int m_iViewWidth = 0;
    int m_iViewHeight = 0;
    float m_fIntensity = 0.5f;
    bool m_bDirty = true;
    bool m_bMouseInside = false;
    bool m_bNewSpotMode = false;
    bool m_bVariation = false;
    bool m_bSpotsOn = true;
    bool m_bShowSources = false;
    const quint16* m_pImage = nullptr;
    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iRenders = 0;
    SStencilSpotValues m_template;
    CPixelBuffer m_display;
    CPixelBuffer16 m_work;
    CPixmapRequest* m_pPreviews[2] = {nullptr, nullptr};
    std::function<void(int, float)> m_progressSink;
    IStencilRepair* m_pRepairBefore = nullptr;

    CStencilLabel* m_pView = nullptr;
    CRadarLabel* m_pRadar = nullptr;
    QPushButton* m_pVariation = nullptr;
    HDRSlider* m_pVariationSlider = nullptr;
    QPushButton* m_pSpotsToggle = nullptr;
    QPushButton* m_pSourcesToggle = nullptr;
    QPushButton* m_pRecalcAll = nullptr;
    QPushButton* m_pDeleteAll = nullptr;
    _gui::COpacityGroupBox* m_pGroup = nullptr;
    _gui::COpacityPushButton* m_pNew = nullptr;
    _gui::HDROpacitySlider* m_pNewSize = nullptr;
    _gui::HDROpacitySlider* m_pSize = nullptr;
    _gui::COpacityPushButton* m_pBestMatch = nullptr;
    _gui::COpacityPushButton* m_pDelete = nullptr;
    QPushButton* m_pFinish = nullptr;
};
