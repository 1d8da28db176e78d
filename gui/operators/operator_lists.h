// The list widgets of the operator docks: the HDR operator list with its reset action, the tone-mapping list
// and the operator browser with their add and filter actions, and the chosen-filter list with its twelve
// actions and the detection of a changed item order. Also the case-blind sort predicate shared by several
// lists of the program. Interface thread only.
#pragma once

#include <QListWidget>
#include <QString>
#include <QVector>

class QAction;
class QContextMenuEvent;
class QDropEvent;
class HDRPostProcessingDockWidget;

// a.toLower() < b.toLower(), compared by UTF-16 code units.
bool lessThanIgnoringCase(const QString& a, const QString& b);

// The items of a list in row order, in a newly allocated array the caller frees with delete[] (or hands to
// _QListWidget::emitIfOrderChanged, which frees it).
QListWidgetItem** itemsOf(QListWidget* list);

// After a reorder of a chosen-filter list: entry i is the row that the item now at row i had before.
extern QVector<int> ListOrderMap;

// The HDR operator list: one action, "zurücksetzen".
class _QListWidgetWithContextMenu : public QListWidget {
    Q_OBJECT
public:
    explicit _QListWidgetWithContextMenu(QWidget* parent = nullptr);

    QAction* m_pResetAct = nullptr;
    QListWidgetItem* m_pContextItem = nullptr;

signals:
    void itemContextResetClicked(QListWidgetItem* item);

private slots:
    void contextClick();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// The tone-mapping list of the post-processing dock: one action, "hinzufügen".
class HDRTonemappingListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit HDRTonemappingListWidget(QWidget* parent = nullptr);

    QAction* m_pAddAct = nullptr;
    QListWidgetItem* m_pContextItem = nullptr;

signals:
    void contextItemAdd(QListWidgetItem* item);

protected slots:
    virtual void contextClick();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// The operator browser: "hinzufügen" and nine category-filter actions whose icons follow the owner dock's
// category buttons when the menu opens.
class HDRPostProcessListWidget : public HDRTonemappingListWidget {
    Q_OBJECT
public:
    explicit HDRPostProcessListWidget(HDRPostProcessingDockWidget* owner);

    HDRPostProcessingDockWidget* m_pOwnerDock = nullptr;
    QAction* m_pFilterAllAct = nullptr;
    QAction* m_pFilterEnhanceAct = nullptr;
    QAction* m_pFilterGeometryAct = nullptr;
    QAction* m_pFilterExposureAct = nullptr;
    QAction* m_pFilterColorizeAct = nullptr;
    QAction* m_pFilterSmoothAct = nullptr;
    QAction* m_pFilterArtisticAct = nullptr;
    QAction* m_pFilterPanoramaAct = nullptr;
    QAction* m_pFilterNoneAct = nullptr;

signals:
    void contextFilterAll();
    void contextFilterEnhance();
    void contextFilterGeometry();
    void contextFilterExposure();
    void contextFilterColorize();
    void contextFilterSmooth();
    void contextFilterArtistic();
    void contextFilterPanorama();
    void contextFilterNone();

protected slots:
    void contextClick() override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// The chosen-filter list: check-state, stack, copy, reset, move and remove actions; internal drag and drop
// reports a changed order through orderChanged() with ListOrderMap filled.
class _QListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit _QListWidget(QWidget* parent = nullptr);

    // Compares the current order with the snapshot (from itemsOf, freed here), rebuilds ListOrderMap and
    // emits orderChanged() when the order differs.
    void emitIfOrderChanged(QListWidgetItem** snapshot);

    QAction* m_pActivateAct = nullptr;
    QAction* m_pDeactivateAct = nullptr;
    QAction* m_pFilterAllActivateAct = nullptr;
    QAction* m_pFilterAllToggleAct = nullptr;
    QAction* m_pFilterAllSingleAct = nullptr;
    QAction* m_pFilterAllDeactivateAct = nullptr;
    QAction* m_pCopyAct = nullptr;
    QAction* m_pResetAct = nullptr;
    QAction* m_pTopAct = nullptr;
    QAction* m_pBottomAct = nullptr;
    QAction* m_pRemoveAct = nullptr;
    QAction* m_pRemoveAllAct = nullptr;
    QListWidgetItem* m_pContextItem = nullptr;

signals:
    void orderChanged();
    void contextFilterAllActivate();
    void contextFilterAllToggle();
    void contextFilterAllSingle();
    void contextFilterAllDeactivate();
    void itemContextCopyClicked(QListWidgetItem* item);
    void itemContextResetClicked(QListWidgetItem* item);
    void itemContextRemoveClicked(QListWidgetItem* item);
    void itemContextRemoveAllClicked();

private slots:
    void contextClick();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void moveContextItem(bool toTop);
};
