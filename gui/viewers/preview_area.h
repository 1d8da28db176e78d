// The picture area of the image preview: the scroll area that pans the picture by mouse drag and reports
// double clicks and its own resizing, and the label that paints the zoomed picture with the program's
// overlays (grey start view, navigator while panning, film strip during playback), reports the pixel under
// the mouse and the wheel, and shows a loupe while the colour picker runs.
#pragma once

#include <QImage>
#include <QColor>
#include <QLabel>
#include <QPointF>
#include <QVector>
#include <QPixmap>
#include <QPoint>
#include <QRgb>
#include <QScrollArea>

#include <functional>

class _QScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit _QScrollArea(QWidget* parent = nullptr);
    ~_QScrollArea() override;

    bool isPressed() const { return m_bPressed; }

    QPoint m_pressPos{0, 0};  // viewport position of the last press
    int m_iPressHValue = 0;   // scroll values at that press
    int m_iPressVValue = 0;
    bool m_bPressed = false;  // between press and release; the label draws the navigator meanwhile

signals:
    void cursorDrag(qint32 dx, qint32 dy, quint32 hStart, quint32 vStart);
    void sizeUpdated();
    void doubleClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

class _QPreviewLabel : public QLabel {
    Q_OBJECT
public:
    // The area is the label's parent and the widget whose size and press state the painting reads.
    explicit _QPreviewLabel(_QScrollArea* area);
    ~_QPreviewLabel() override;

    // The caption painted during playback; the preview installs its own text here.
    void setPlaybackTextSource(std::function<QString()> source) { m_playbackText = std::move(source); }

    // The film-strip picture of the playback overlay (":/images/Filmstreifen.png" at construction).
    void setFilmStrip(const QImage& strip) { m_filmStrip = strip; }
    const QImage& filmStrip() const { return m_filmStrip; }
    int frameCounter() const { return m_iFrameCounter; }
    QLabel* loupe() const { return m_pLoupe; }

    // Grey view of a picture: every pixel (11 R + 16 G + 5 B) / 32, opaque.
    static QImage greyImage(const QImage& image);

    // The mask brush's overlay (off by default): the translucent cursor disc in the colour, scaled to the
    // diameter in view pixels, at the stroke points (label coordinates), or at the mouse position while no
    // point is recorded.
    void setBrushOverlay(bool shown, const QColor& colour, double diameter, const QVector<QPointF>& points);

signals:
    void moveSignal(QPoint pos, QRgb rgb);
    void leaveSignal();
    void wheelZoom(qint32 delta, QPoint pos);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintNavigator(QPainter& painter, const QPixmap& pixmap);
    void paintPlayback(QPainter& painter);
    void paintBrush(QPainter& painter);
    void updateLoupe(const QPixmap& pixmap, QPoint p, const QPointF& globalPos);
    const QPixmap& greyPixmap(const QPixmap& pixmap);

    _QScrollArea* m_pOwner;
    QLabel* m_pLoupe;
    int m_iFrameCounter = 0;
    QImage m_filmStrip;
    std::function<QString()> m_playbackText;
    // The grey view of the last pixmap painted with the grey flag, kept until another pixmap arrives.
    qint64 m_greyKey = 0;
    QPixmap m_greyPixmap;
    bool m_brushShown = false;
    QColor m_brushColour;
    double m_brushDiameter = 0.0;
    QVector<QPointF> m_brushPoints;
    QPointF m_mousePos;
};
