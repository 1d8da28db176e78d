// One series of the batch window: a group box with the series' thumbnails, its result after the chosen HDR
// operator and preset, the tick that decides whether a run processes it, a short context menu and the hover
// preview the window shares among its boxes.
#pragma once

#include "gui/widgets/hdr_exposure_label.h"
#include "model/exposure/CExposureSeries.h"

#include <QGroupBox>
#include <QVector>

class CExposureBatch;
class IBatchOperatorDock;
class IBatchPresetSource;
class QAction;
class QLabel;

// A thumbnail label that draws its pixmap fitted into the label less a pixel on each side, centred, and
// nothing else.
class _HDRExposureLabel : public HDRExposureLabel {
    Q_OBJECT
public:
    using HDRExposureLabel::HDRExposureLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class HDRBatchExposureWidget : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kThumbnails = 15;

    explicit HDRBatchExposureWidget(bool browser);
    ~HDRBatchExposureWidget() override;

    // The window-wide state every box reads: the hover preview, the label it shows, whether a context menu
    // is open, the preset chosen in the window and the docks the previews come from.
    struct Shared {
        QLabel* hoverPreview = nullptr;
        QLabel* shownLabel = nullptr;
        bool menuOpen = false;
        int presetIndex = 0;
        IBatchOperatorDock* operatorDock = nullptr;
        IBatchPresetSource* presets = nullptr;
    };
    static Shared& shared();
    // Hides and clears the hover preview and forgets its label.
    static void hideHoverPreview();

    // Adds a picture to the series; false when the series refused it (the caller keeps and deletes it).
    bool addExposure(CExposureBatch* image);
    void updateThumbnails();
    void updateTitle();
    void recalculateHDR();
    void runPostProcessing();
    void updatePreview(bool recompute);
    void collectFiles();
    VecSExp fileList() const { return m_files; }
    void releaseSeries();

    CExposureSeries* series() const { return m_pSeries; }
    // For the run: the window creates and deletes full-size series on the interface thread.
    void setSeries(CExposureSeries* series) { m_pSeries = series; }

    // Hidden by the window (removed or processed); a box not yet shown on screen is not removed.
    bool isRemoved() const { return isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide); }

    bool isReady() const { return m_bReady; }
    void setReady(bool ready) { m_bReady = ready; }
    bool isBrowser() const { return m_bBrowser; }
    // Ticked: checkable and checked (a browser box never counts as ticked).
    bool isTicked() const { return isCheckable() && isChecked(); }

    _HDRExposureLabel* thumbnail(int k) const { return m_thumbnails.value(k); }
    _HDRExposureLabel* resultLabel() const { return m_pResultLabel; }
    QAction* openAction() const { return m_pOpenAction; }
    QAction* deactivateAction() const { return m_pDeactivateAction; }
    QAction* removeAction() const { return m_pRemoveAction; }
    // The actions the context menu offers in the box's present state, in order (null stands for the
    // separator).
    QList<QAction*> menuActions() const;

    // The title a picture's file name gives its box: base and extension joined by "_".
    static QString titleForFileName(const QString& fileName);

signals:
    void openSeriesAsProject();
    void removeSeries();

public slots:
    void contextMenuClicked();
    void labelEntered();
    void labelLeft();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CExposureSeries* m_pSeries = nullptr;
    QVector<_HDRExposureLabel*> m_thumbnails;
    _HDRExposureLabel* m_pResultLabel = nullptr;
    VecSExp m_files;
    bool m_bReady = false;
    bool m_bBrowser = false;
    QAction* m_pOpenAction = nullptr;
    QAction* m_pDeactivateAction = nullptr;
    QAction* m_pRemoveAction = nullptr;
};
