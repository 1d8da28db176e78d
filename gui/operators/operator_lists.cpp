/*
 * Puts context menus on four list widgets and turns the chosen action into a signal or, in the
 * last list, into a change of the entry itself. Each contextMenuEvent first stores the item under
 * the pointer in m_pContextItem and then runs the menu; the triggered action reaches contextClick,
 * which tells the actions apart by sender() and uses the stored item. The last list can also be
 * reordered, by menu or by drop. Both ways take a snapshot of the item pointers before the move
 * and hand it to emitIfOrderChanged, which fills the global ListOrderMap before it emits
 * orderChanged.
 */
#include "gui/operators/operator_lists.h"

#include "gui/operators/HDRPostProcessingDockWidget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

// Entry i holds the former row of the item that now stands at row i. When the third of four rows
// has moved to the top, the map reads 2, 0, 1, 3. There is one map for the whole program, so it
// describes only the latest reordering, whichever list that happened in. The 256 is reserved
// capacity, not a limit.
QVector<int> ListOrderMap = [] {
    QVector<int> map;
    map.reserve(256);
    return map;
}();

// Strings that differ only in case count as equal, neither being less than the other. The
// comparison goes by character code and not by locale, so "ä" sorts after "z".
bool lessThanIgnoringCase(const QString& a, const QString& b) { return a.toLower() < b.toLower(); }

// The caller owns the array and must release it with delete[]; the items themselves still belong
// to the list. An empty list yields an array of one unset element, so the row count has to be
// known separately and the array must not be read beyond it.
QListWidgetItem** itemsOf(QListWidget* list) {
    const int n = list->count();
    auto** items = new QListWidgetItem*[size_t(n > 0 ? n : 1)];
    for (int i = 0; i < n; ++i)
        items[i] = list->item(i);
    return items;
}

namespace {

// The owner becomes the action's parent and deletes it, so the action outlives the short-lived
// menus it is added to. An icon the theme lacks falls back to an empty one, which leaves an entry
// with text only.
QAction* makeAction(QObject* owner, const QString& text, const char* icon) {
    auto* action = new QAction(QIcon::fromTheme(QString::fromLatin1(icon), QIcon()), text, owner);
    return action;
}

} // namespace

// ---- HDR operator list -------------------------------------------------------------------------------------

_QListWidgetWithContextMenu::_QListWidgetWithContextMenu(QWidget* parent) : QListWidget(parent) {
    m_pResetAct = makeAction(this, tr("zurücksetzen"), "KontextMenuToDefault");
    connect(m_pResetAct, &QAction::triggered, this, &_QListWidgetWithContextMenu::contextClick);
}

void _QListWidgetWithContextMenu::contextClick() {
    if (sender() == m_pResetAct)
        emit itemContextResetClicked(m_pContextItem);
}

// A click on the blank area below the rows finds no item, and then no menu opens. The menu runs
// modally inside exec(), so the item stored here is still the one contextClick sends along.
void _QListWidgetWithContextMenu::contextMenuEvent(QContextMenuEvent* event) {
    m_pContextItem = itemAt(event->pos());
    if (m_pContextItem) {
        QMenu menu(this);
        menu.addAction(m_pResetAct);
        menu.exec(event->globalPos());
    }
    QListWidget::contextMenuEvent(event);
}

// ---- tone-mapping list -------------------------------------------------------------------------------------

HDRTonemappingListWidget::HDRTonemappingListWidget(QWidget* parent) : QListWidget(parent) {
    m_pAddAct = makeAction(this, tr("hinzufügen"), "KontextMenuTMadd");
    connect(m_pAddAct, &QAction::triggered, this, &HDRTonemappingListWidget::contextClick);
}

void HDRTonemappingListWidget::contextClick() {
    if (sender() == m_pAddAct)
        emit contextItemAdd(m_pContextItem);
}

void HDRTonemappingListWidget::contextMenuEvent(QContextMenuEvent* event) {
    m_pContextItem = itemAt(event->pos());
    if (m_pContextItem) {
        QMenu menu(this);
        menu.addAction(m_pAddAct);
        menu.exec(event->globalPos());
    }
    QListWidget::contextMenuEvent(event);
}

// ---- operator browser --------------------------------------------------------------------------------------

HDRPostProcessListWidget::HDRPostProcessListWidget(HDRPostProcessingDockWidget* owner)
    : HDRTonemappingListWidget(owner), m_pOwnerDock(owner) {
    // The middle seven get their icons when the menu opens.
    m_pFilterAllAct = makeAction(this, tr("m_pFilterAllAct"), "FilterListAllActive");
    m_pFilterEnhanceAct = new QAction(tr("m_pFilterEnhanceAct"), this);
    m_pFilterGeometryAct = new QAction(tr("m_pFilterGeometryAct"), this);
    m_pFilterExposureAct = new QAction(tr("m_pFilterExposureAct"), this);
    m_pFilterColorizeAct = new QAction(tr("m_pFilterColorizeAct"), this);
    m_pFilterSmoothAct = new QAction(tr("m_pFilterSmoothAct"), this);
    m_pFilterArtisticAct = new QAction(tr("m_pFilterArtisticAct"), this);
    m_pFilterPanoramaAct = new QAction(tr("m_pFilterPanoramaAct"), this);
    m_pFilterNoneAct = makeAction(this, tr("m_pFilterNoneAct"), "FilterListAllInActive");
    // m_pAddAct is left out because the base constructor has already connected it; listing it here
    // would give it a second connection.
    for (QAction* a : {m_pFilterAllAct, m_pFilterEnhanceAct, m_pFilterGeometryAct, m_pFilterExposureAct,
                       m_pFilterColorizeAct, m_pFilterSmoothAct, m_pFilterArtisticAct, m_pFilterPanoramaAct,
                       m_pFilterNoneAct})
        connect(a, &QAction::triggered, this, &HDRPostProcessListWidget::contextClick);
}

// The filter signals carry no item, since those actions are also offered when the click hit no
// row.
void HDRPostProcessListWidget::contextClick() {
    QObject* from = sender();
    if (from == m_pAddAct)
        emit contextItemAdd(m_pContextItem);
    if (from == m_pFilterAllAct)
        emit contextFilterAll();
    else if (from == m_pFilterEnhanceAct)
        emit contextFilterEnhance();
    else if (from == m_pFilterGeometryAct)
        emit contextFilterGeometry();
    else if (from == m_pFilterExposureAct)
        emit contextFilterExposure();
    else if (from == m_pFilterColorizeAct)
        emit contextFilterColorize();
    else if (from == m_pFilterSmoothAct)
        emit contextFilterSmooth();
    else if (from == m_pFilterArtisticAct)
        emit contextFilterArtistic();
    else if (from == m_pFilterPanoramaAct)
        emit contextFilterPanorama();
    else if (from == m_pFilterNoneAct)
        emit contextFilterNone();
}

// Unlike the base list's menu, this one also opens over the blank area, then without the add
// entry.
void HDRPostProcessListWidget::contextMenuEvent(QContextMenuEvent* event) {
    m_pContextItem = itemAt(event->pos());
    QMenu menu(this);
    if (m_pContextItem) {
        menu.addAction(m_pAddAct);
        menu.addSeparator();
    }
    menu.addAction(m_pFilterAllAct);
    menu.addAction(m_pFilterNoneAct);
    menu.addSeparator();
    struct Pair {
        QAction* action;
        QPushButton* button;
        const char* active;
        const char* inactive;
    };
    // The filter buttons of the dock hold the filter state, and the menu only mirrors it. The dock
    // is read without a null check, so the list needs a living owner whenever its menu opens.
    HDRPostProcessingDockWidget* d = m_pOwnerDock;
    const Pair pairs[] = {
        {m_pFilterEnhanceAct, d->m_pFilterEnhanceButton, "FilterListEnhanceActive", "FilterListEnhanceInActive"},
        {m_pFilterGeometryAct, d->m_pFilterGeometryButton, "FilterListGeometryActive",
         "FilterListGeometryInActive"},
        {m_pFilterExposureAct, d->m_pFilterExposureButton, "FilterListLuminanceActive",
         "FilterListLuminanceInActive"},
        {m_pFilterColorizeAct, d->m_pFilterColorizeButton, "FilterListColorActive", "FilterListColorInActive"},
        {m_pFilterSmoothAct, d->m_pFilterSmoothButton, "FilterListSmoothActive", "FilterListSmoothInActive"},
        {m_pFilterArtisticAct, d->m_pFilterArtisticButton, "FilterListArtisticActive",
         "FilterListArtisticInActive"},
        {m_pFilterPanoramaAct, d->m_pFilterPanoramaButton, "FilterListPanoramaActive",
         "FilterListPanoramaInActive"},
    };
    for (const Pair& p : pairs) {
        // A button that does not exist counts as switched off. The state is read anew at each
        // opening, so a filter switched by its button shows correctly the next time.
        const bool on = p.button && p.button->isChecked();
        p.action->setIcon(QIcon::fromTheme(QString::fromLatin1(on ? p.active : p.inactive), QIcon()));
        if (p.action == m_pFilterPanoramaAct)
            menu.addSeparator();
        menu.addAction(p.action);
    }
    menu.exec(event->globalPos());
    QListWidget::contextMenuEvent(event);
}

// ---- chosen-filter list ------------------------------------------------------------------------------------

_QListWidget::_QListWidget(QWidget* parent) : QListWidget(parent) {
    m_pActivateAct = makeAction(this, tr("aktivieren"), "KontextMenuInactive");
    m_pDeactivateAct = makeAction(this, tr("deaktivieren"), "KontextMenuActive");
    m_pFilterAllActivateAct = makeAction(this, tr("m_pFilterAllActivateAct"), "StacklistAllActive");
    m_pFilterAllToggleAct = makeAction(this, tr("m_pFilterAllToggleAct"), "StacklistUptothis");
    m_pFilterAllSingleAct = makeAction(this, tr("m_pFilterAllSingleAct"), "StacklistOnlythis");
    m_pFilterAllDeactivateAct = makeAction(this, tr("m_pFilterAllDeactivateAct"), "StacklistAllInActive");
    m_pCopyAct = makeAction(this, tr("kopieren"), "KontextMenuDuplicate");
    m_pResetAct = makeAction(this, tr("zurücksetzen"), "KontextMenuToDefault");
    m_pTopAct = makeAction(this, tr("zum Listenanfang"), "KontextMenuTop");
    m_pBottomAct = makeAction(this, tr("zum Listenende"), "KontextMenuBottom");
    m_pRemoveAct = makeAction(this, tr("entfernen"), "KontextMenuDelete");
    m_pRemoveAllAct = makeAction(this, tr("alle entfernen"), "KontextMenuDeleteAll");
    for (QAction* a : {m_pActivateAct, m_pDeactivateAct, m_pFilterAllActivateAct, m_pFilterAllToggleAct,
                       m_pFilterAllSingleAct, m_pFilterAllDeactivateAct, m_pCopyAct, m_pResetAct, m_pTopAct,
                       m_pBottomAct, m_pRemoveAct, m_pRemoveAllAct})
        connect(a, &QAction::triggered, this, &_QListWidget::contextClick);
}

void _QListWidget::contextMenuEvent(QContextMenuEvent* event) {
    m_pContextItem = itemAt(event->pos());
    QMenu menu(this);
    if (m_pContextItem) {
        // Only one of the pair is offered; every state other than fully checked leads to the
        // activate action.
        menu.addAction(m_pContextItem->checkState() == Qt::Checked ? m_pDeactivateAct : m_pActivateAct);
        menu.addSeparator();
    }
    menu.addAction(m_pFilterAllActivateAct);
    if (m_pContextItem) {
        menu.addAction(m_pFilterAllToggleAct);
        menu.addAction(m_pFilterAllSingleAct);
    }
    menu.addAction(m_pFilterAllDeactivateAct);
    if (m_pContextItem) {
        menu.addSeparator();
        menu.addAction(m_pCopyAct);
        menu.addAction(m_pResetAct);
        menu.addSeparator();
        const int r = row(m_pContextItem);
        // Remembers whether a move entry was added, so that a list with a single row does not get
        // two separators in succession. Of three rows, the first offers only the move to the end,
        // the middle one both moves and the last only the move to the top.
        bool moved = false;
        if (r > 0 && count() > 1) {
            menu.addAction(m_pTopAct);
            moved = true;
        }
        if (r < count() - 1) {
            menu.addAction(m_pBottomAct);
            moved = true;
        }
        if (moved)
            menu.addSeparator();
        menu.addAction(m_pRemoveAct);
    } else {
        menu.addSeparator();
    }
    menu.addAction(m_pRemoveAllAct);
    menu.exec(event->globalPos());
    QListWidget::contextMenuEvent(event);
}

void _QListWidget::contextClick() {
    QObject* from = sender();
    // Switching an entry on or off changes its check state directly, so listeners learn of it
    // through the list's own itemChanged signal rather than a signal of this class.
    if (from == m_pActivateAct) {
        if (m_pContextItem)
            m_pContextItem->setCheckState(Qt::Checked);
    } else if (from == m_pDeactivateAct) {
        if (m_pContextItem)
            m_pContextItem->setCheckState(Qt::Unchecked);
    } else if (from == m_pFilterAllActivateAct) {
        emit contextFilterAllActivate();
    } else if (from == m_pFilterAllToggleAct) {
        // This signal and the single one below pass no item, although both actions are offered
        // only over an entry.
        emit contextFilterAllToggle();
    } else if (from == m_pFilterAllSingleAct) {
        emit contextFilterAllSingle();
    } else if (from == m_pFilterAllDeactivateAct) {
        emit contextFilterAllDeactivate();
    } else if (from == m_pCopyAct) {
        emit itemContextCopyClicked(m_pContextItem);
    } else if (from == m_pResetAct) {
        emit itemContextResetClicked(m_pContextItem);
    } else if (from == m_pTopAct) {
        moveContextItem(true);
    } else if (from == m_pBottomAct) {
        moveContextItem(false);
    } else if (from == m_pRemoveAct) {
        emit itemContextRemoveClicked(m_pContextItem);
    } else if (from == m_pRemoveAllAct) {
        emit itemContextRemoveAllClicked();
    }
}

void _QListWidget::moveContextItem(bool toTop) {
    // The context item may have left the list since its menu was opened.
    const int r = m_pContextItem ? row(m_pContextItem) : -1;
    if (r < 0)
        return;
    // Has to be taken before the item leaves its row, as it is the only record of the old order.
    QListWidgetItem** snapshot = itemsOf(this);
    {
        // Keeps the list from reporting current-row changes while the item is briefly out of it.
        // The block must end before emitIfOrderChanged runs, because orderChanged is a signal of
        // this same object and would be swallowed too.
        const QSignalBlocker block(this);
        // takeItem hands the item over without deleting it, and insertItem gives it back to the
        // list. The pointer stays the same, which lets the snapshot recognise it afterwards.
        QListWidgetItem* item = takeItem(r);
        // count() is already one lower here: of four rows three remain, and inserting at 3 makes
        // the item the last row again.
        const int target = toTop ? 0 : count();
        insertItem(target, item);
        setCurrentRow(target);
    }
    emitIfOrderChanged(snapshot);
}

void _QListWidget::dropEvent(QDropEvent* event) {
    // The base class carries out the move, so the old order has to be recorded before it is
    // called.
    QListWidgetItem** snapshot = itemsOf(this);
    const int before = count();
    QListWidget::dropEvent(event);
    // A drop only moves rows; should a row have gone, the snapshot no longer describes the list.
    if (count() != before) {
        // emitIfOrderChanged normally frees the snapshot; this early exit bypasses it and must do
        // so itself. ListOrderMap keeps its previous content and no signal goes out.
        delete[] snapshot;
        return;
    }
    emitIfOrderChanged(snapshot);
}

// Takes over the snapshot and frees it. The array must hold as many entries as the list has rows
// now, since both loops run to the current count. Items are compared by pointer, so entries with
// equal texts are still told apart.
void _QListWidget::emitIfOrderChanged(QListWidgetItem** snapshot) {
    const int n = count();
    bool changed = false;
    for (int i = 0; i < n; ++i)
        if (item(i) != snapshot[i])
            changed = true;
    // The map is rebuilt even when nothing moved; a drop onto the old place leaves 0, 1, 2 and so
    // on, without a signal.
    ListOrderMap.clear();
    for (int i = 0; i < n; ++i) {
        QListWidgetItem* at = item(i);
        // Searches the old order for the item now at row i; its old row j becomes the next map
        // entry. The cost grows with the square of the row count.
        for (int j = 0; j < n; ++j) {
            if (snapshot[j] == at) {
                ListOrderMap.append(j);
                break;
            }
        }
    }
    delete[] snapshot;
    // Comes last because directly connected slots run inside the emit and need the finished map.
    if (changed)
        emit orderChanged();
}
