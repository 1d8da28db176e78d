// The crop window: the current result letterboxed into a view over which the user drags a crop frame, and
// the subtitle the image writer prints onto the saved picture. The subtitle drawing uses nothing but its
// arguments, so the image writer may call it on any thread that paints a QImage.
#pragma once

#include "gui/widgets/gui_opacity.h"
#include "gui/widgets/ranged_values.h"
#include "gui/widgets/tool_types.h"
#include "pipeline/CropData.h"

#include <QDialog>
#include <QPoint>
#include <QRect>

#include <optional>

class QButtonGroup;
class QLineEdit;
class QMouseEvent;
class QPainter;
class QPushButton;
class CCropFrame;

// Drag handle of the crop frame; the side mask holds bit 1 left, 2 top, 4 right, 8 bottom, 16 the whole frame.
class CCropHandle {
public:
    CCropHandle(CCropFrame* owner, int mask) : owner(owner), mask(mask) {}

    // The point lies within 9 px of the handle.
    bool hitTest(const QPoint& p) const;
    void paint(QPainter* painter) const;
    // Not visible, hovered or dragging; position and grab offset 0.
    void clear();

    CCropFrame* owner;
    bool visible = false;
    bool hovered = false;
    bool dragging = false;
    int mask;
    QPoint position;
    QPoint grabOffset;
};

// The frame model in label pixels: the image rectangle (right and bottom inclusive) and the frame inside it.
class CCropFrame {
public:
    static constexpr int kHandles = 9;
    static constexpr int kMinSize = 40;

    CCropFrame();
    ~CCropFrame();
    CCropFrame(const CCropFrame&) = delete;
    CCropFrame& operator=(const CCropFrame&) = delete;

    // Aspect free, image and frame empty, handles cleared.
    void reset();
    // Only while the image rectangle is empty: takes the view (its right and bottom moved in by one pixel) as
    // the image rectangle and fits the frame into it by the aspect.
    void setImageRect(const CRangedIntRect& view, float aspect);
    // The largest frame of the aspect centred in r (r itself for a free aspect).
    void fitToAspect(const CRangedIntRect& r);
    void placeHandles();
    // The frame is cropped and holds p (edges included).
    bool contains(const QPoint& p) const;
    bool isCropped() const;
    // The frame as fractions of the image rectangle; (0, 0, 1, 1) while not cropped.
    CRangedRect relativeFrame() const;

    void mousePress(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);
    void leave();
    void paint(QPainter* painter) const;

    const CRangedIntRect& imageRect() const { return m_image; }
    const CRangedIntRect& frameRect() const { return m_frame; }
    float aspect() const { return m_fAspect; }
    CCropHandle* handle(int i) const { return m_pHandles[i]; }

private:
    void updateHover(const QPoint& p);
    void dragTo(CCropHandle* h, const QPoint& mouse);

    float m_fAspect = -1.0f;
    CRangedIntRect m_image;
    CRangedIntRect m_frame;
    CCropHandle* m_pHandles[kHandles];
};

class CCropWindow;

class CCropLabel : public _gui::CBaseLabel {
    Q_OBJECT
public:
    static constexpr int kBorder = 6;

    explicit CCropLabel(CCropWindow* owner);

    // The view rectangle from the letterbox fractions (left, top, right, bottom of the label), then the frame
    // model's image rectangle.
    void layoutView(const float fractions[4], float aspect);
    void resetView();
    CRangedRect relativeFrame() const { return m_frame.relativeFrame(); }

    CCropFrame& frame() { return m_frame; }
    const CCropFrame& frame() const { return m_frame; }
    const CRangedIntRect& viewRect() const { return m_view; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool hasPicture() const;

    CCropWindow* m_pWindow;
    CCropFrame m_frame;
    CRangedIntRect m_view;
};

class CCropWindow : public QDialog {
    Q_OBJECT
public:
    explicit CCropWindow(QWidget* parent = nullptr);
    ~CCropWindow() override;

    // Runs the dialog modally: status 0 with the frame and subtitle when accepted, else status 1 and defaults.
    CropResult execCrop();
    using QDialog::exec;
    void resetControls();
    void updateView();

    // Draws data's subtitle into the pixel rectangle (x0, y0)-(x1, y1): centred, at the bottom or the top, in
    // white without antialiasing; with withBand and data's background flag a dark band under the text.
    static void drawSubtitle(QPainter* painter, int x0, int y0, int x1, int y1, const CropData& data,
                             bool withBand);
    // The subtitle over the painter's whole device, without a band: the text mask of the saved picture.
    static void paintSubtitle(QPainter* painter, const CropData& data);

    const CropData& cropData() const { return m_data; }
    CCropLabel* label() const { return m_pLabel; }
    QLineEdit* subtitleEdit() const { return m_pSubtitle; }
    QPushButton* backgroundButton() const { return m_pBackground; }
    QPushButton* positionButton(int id) const { return m_pPosition[id]; }
    QPushButton* sizeButton(int id) const { return m_pSize[id]; }
    QPushButton* resetButton() const { return m_pReset; }
    QPushButton* saveButton() const { return m_pSave; }
    QPushButton* cancelButton() const { return m_pCancel; }

public slots:
    void OnUpdate();
    void OnAspectChanged(int index);
    void OnBackgroundChanged(bool on);
    void OnSubTitleChanged(const QString& text);
    void OnSizeChanged(int id);
    void OnPositionChanged(int id);
    void OnResetClicked();
    void OnSaveClicked();
    void OnCancelClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The corner of the window's own area (inside the window manager's frame) when it was last closed; it
    // opens there again.
    std::optional<QPoint> m_reopenAt;
    int m_iLabelWidth = 0;
    int m_iLabelHeight = 0;
    CropData m_data;
    CPixelBuffer m_buffer;
    CCropLabel* m_pLabel = nullptr;
    QLineEdit* m_pSubtitle = nullptr;
    QPushButton* m_pBackground = nullptr;
    QPushButton* m_pPosition[2] = {nullptr, nullptr};
    QPushButton* m_pSize[3] = {nullptr, nullptr, nullptr};
    QPushButton* m_pReset = nullptr;
    QPushButton* m_pSave = nullptr;
    QPushButton* m_pCancel = nullptr;
    QButtonGroup* m_pPositionGroup = nullptr;
    QButtonGroup* m_pSizeGroup = nullptr;
};

// The image writer's subtitle painter; main installs one with installSubtitlePainter.
class CCropSubtitlePainter : public ISubtitlePainter {
public:
    void paintSubtitle(QPainter* painter, const CropData& data) override { CCropWindow::paintSubtitle(painter, data); }
};
