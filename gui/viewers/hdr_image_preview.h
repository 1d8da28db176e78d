// The central view of the main window: the current result (or an exposure, a weight map, the large
// histogram) at the chosen zoom, the mode, zoom and geometry controls in the main window's tool bar, and a
// status bar with the image, the pixel under the mouse and its colour. The preview only shows the pixmaps
// it is given; it computes nothing itself.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QWidget>

class HDRSlider;
class QAction;
class QLabel;
class QPushButton;
class QToolBar;
class _QPreviewLabel;
class _QScrollArea;

class HDRImagePreview : public QWidget {
    Q_OBJECT
public:
    // Puts the controls into the tool bar and connects the mode buttons to the parent's slots
    // previewModeToggled(bool), realTimeModeToggled(bool) and refreshClicked() where the parent has them.
    // The third argument is not used.
    HDRImagePreview(QWidget* parent, QToolBar* toolBar, bool unused = false);
    ~HDRImagePreview() override;

    // The one preview and its picture label; null while none exists.
    static HDRImagePreview* instance();
    static QLabel* previewLabel();

    void setPixmap(const QPixmap& pixmap);
    void clear();
    void setResultReady(bool ok);
    void setRefreshSuppressed(bool suppressed) { m_bRefreshSuppressed = suppressed; }
    bool isRefreshEnabled() const;
    void setAutoFit(bool on);
    bool autoFit() const { return m_bAutoFit; }
    void setPlaybackText(const QString& text) { m_sPlaybackText = text; }
    QString playbackText() const { return m_sPlaybackText; }
    void setPreviewModeButtonVisible(bool visible);
    bool isPreviewModeButtonVisible() const;
    void togglePreviewMode();
    void showBorderPixelButton();
    void resetBorderPixelButton();
    void resetModeButtons();
    bool isAdditionalChecked() const;
    void setAdditionalChecked(bool on);
    // The picture area's size, which a fit of the preview picture works on.
    QSize scrollAreaSize() const;
    // The caption of the radius display; stored only.
    void setRadiusText(const QString& text) { m_sRadiusText = text; }
    QString radiusText() const { return m_sRadiusText; }
    int zoom() const;
    bool frameColorOn() const { return m_bFrameColor; }

    // Parts the tests and the main window reach directly.
    _QScrollArea* scrollArea() const { return m_pScrollArea; }
    _QPreviewLabel* label() const { return m_pLabel; }
    HDRSlider* zoomSlider() const { return m_pZoomSlider; }
    QPushButton* previewModeButton() const { return m_pPreviewModeButton; }
    QPushButton* realTimeButton() const { return m_pRealTimeButton; }
    QPushButton* refreshButton() const { return m_pRefreshButton; }
    QPushButton* borderPixelButton() const { return m_pBorderPixelButton; }
    QPushButton* actualSizeButton() const { return m_pActualSizeButton; }
    QPushButton* fitButton() const { return m_pFitButton; }
    QPushButton* additionalButton() const { return m_pAdditionalButton; }
    QWidget* additionalSpacer() const { return m_pAdditionalSpacer; }
    QPushButton* mirrorButton() const { return m_pMirrorButton; }
    QPushButton* flipButton() const { return m_pFlipButton; }
    QPushButton* rotateLeftButton() const { return m_pRotateLeftButton; }
    QPushButton* rotateRightButton() const { return m_pRotateRightButton; }
    QLabel* infoLabel() const { return m_pInfoLabel; }
    QLabel* exifLabel() const { return m_pExifLabel; }
    QLabel* positionCaption() const { return m_pPositionCaption; }
    QLabel* positionLabel() const { return m_pPositionLabel; }
    QLabel* redLabel() const { return m_pRedLabel; }
    QLabel* greenLabel() const { return m_pGreenLabel; }
    QLabel* blueLabel() const { return m_pBlueLabel; }
    QLabel* colorSwatch() const { return m_pColorSwatch; }

public slots:
    void zoomOutClicked();
    void zoomInClicked();
    void actualSizeClicked();
    void fitToScreenClicked();
    void fitToScreenResize();
    void wheelZoom(qint32 delta, QPoint pos);
    void cursorDrag(qint32 dx, qint32 dy, quint32 hStart, quint32 vStart);
    void doubleClick();
    void previewModeToggled(bool on);
    void realTimeModeToggled(bool on);
    void sliderValueUpdated();
    void resizeLabel(bool keepPosition);
    void resizeLabel() { resizeLabel(true); }
    void updateFrameColor(bool on);
    void updateShowLimits();
    void updateMirror();
    void updateFlip();
    void updateRotateLeft();
    void updateRotateRight();
    void updateStatusBar(QPoint pos, QRgb rgb);
    void clearStatusBar();
    void additionalButtonToggled(bool on);

signals:
    void showLimitsClicked();
    void showHeatmapClicked();
    void geometryClicked();
    void alignScrollClicked();
    void alignRotateClicked();
    void alignZoomClicked();
    void alignDetailClicked();
    void alignMikroClicked();

private:
    QPushButton* makeButton(const char* icon, const QString& tooltip);
    // The fit of the pixmap into the picture area; false (nothing changed) without a pixmap or an area.
    bool fitZoom();
    void setZoom(int value);
    // Counts the click, runs the transform on a current series that holds pictures, emits geometryClicked().
    void geometryStep(const char* counter, int kind);
    void count(const char* counter);

    QPushButton* m_pPreviewModeButton = nullptr;
    QAction* m_pPreviewModeAction = nullptr;
    QPushButton* m_pRealTimeButton = nullptr;
    QPushButton* m_pRefreshButton = nullptr;
    bool m_bRefreshSuppressed = false;
    uchar m_ucFrameRed = 46, m_ucFrameGreen = 46, m_ucFrameBlue = 46;
    QPushButton* m_pBorderPixelButton = nullptr;
    QAction* m_pBorderPixelAction = nullptr;
    HDRSlider* m_pZoomSlider = nullptr;
    QPushButton* m_pActualSizeButton = nullptr;
    QPushButton* m_pFitButton = nullptr;
    QPushButton* m_pAdditionalButton = nullptr;
    QWidget* m_pAdditionalSpacer = nullptr;
    QAction* m_pAdditionalSpacerAction = nullptr;
    QPushButton* m_pMirrorButton = nullptr;
    QPushButton* m_pFlipButton = nullptr;
    QPushButton* m_pRotateLeftButton = nullptr;
    QPushButton* m_pRotateRightButton = nullptr;
    _QScrollArea* m_pScrollArea = nullptr;
    _QPreviewLabel* m_pLabel = nullptr;
    int m_iPixmapWidth = -1;
    int m_iPixmapHeight = -1;
    bool m_bAutoFit = false;
    bool m_bFrameColor = false;
    QLabel* m_pInfoLabel = nullptr;
    QLabel* m_pExifLabel = nullptr;
    QLabel* m_pPositionCaption = nullptr;
    QLabel* m_pPositionLabel = nullptr;
    QLabel* m_pRedLabel = nullptr;
    QLabel* m_pGreenLabel = nullptr;
    QLabel* m_pBlueLabel = nullptr;
    QLabel* m_pColorSwatch = nullptr;
    QString m_sPlaybackText;
    QString m_sRadiusText;
    QPointer<QToolBar> m_pOwnToolBar; // made when no tool bar was given
};
