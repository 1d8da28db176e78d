// The modal dialog in which the user edits the 32 local-mask shapes of one operator: the geometry view,
// sliders for the selected shape, buttons to add, invert, duplicate, delete and reset shapes, the display
// mode of the mask tint with its strength menu, keyboard shortcuts and the marker animation. Every finished
// change is written back into the operator's geometry picker at once.
#pragma once

#include "gui/tools/geometry.h"
#include "gui/widgets/hdrpositionpicker.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class HDRPositionPicker;
class HDRSlider;
class QButtonGroup;
class QLabel;
class QPushButton;
class QShortcut;
class QTimer;
namespace _gui {
class CContextMenuPushButton;
}

// What the dialog needs of the shortcut settings: a group and window-wide shortcuts for stored keys (null
// when no key is stored under the name).
class IShortcutFactory {
public:
    virtual ~IShortcutFactory() = default;
    virtual void setGroup(const QString& group) = 0;
    virtual QShortcut* createShortcut(const QString& name, QWidget* parent, Qt::KeyboardModifiers modifiers) = 0;
};

class CGeometryPainter : public QDialog, public IGeometryLabelOwner {
    Q_OBJECT
public:
    explicit CGeometryPainter(QWidget* parent = nullptr);
    ~CGeometryPainter() override;

    // Edits the picker's shapes modally; a null picker shows nothing.
    void exec(HDRPositionPicker* picker, const QString& title);
    using QDialog::exec;
    void createShortcuts(IShortcutFactory* settings);
    void setShortcutsActive(bool active);
    bool updateControlsIfVisible();
    void updateControls();
    void syncSliders(bool toSliders);
    void showDisplayMenu(const QPoint& p);

    bool isMouseInside() const override { return m_bMouseInside; }
    int displayMode() const override { return m_iDisplayMode; }
    float displayStrength() const override { return m_fDisplayStrength; }

    CGeometryLabel* label() const { return m_pLabel; }
    HDRPositionPicker* picker() const { return m_pPicker; }

public slots:
    void OnUpdate();
    void OnSliderControlUpdated();
    void OnSliderControlFinished();
    void OnReset();
    void OnAddPos();
    void OnAddNeg();
    void OnSelectOther(int id);
    void OnMoveGeometry(int id);
    void OnInvertSelected();
    void OnDuplicateSelected();
    void OnDeleteSelected();
    void OnFinish();
    void OnDisplayGeometriesChanged(int id);
    void OnContextmenu(int id, const QPoint& globalPos);
    void OnTimer();
    void OnUpdateGeometry();
    void OnSelectionChanged();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void pickerDestroyed();

    int m_iLabelWidth = 0;
    int m_iLabelHeight = 0;
    double m_dLastTick = 0.0;
    bool m_bShortcutsCreated = false;
    bool m_bMouseInside = false;
    float m_fDisplayStrength = 0.5f;
    int m_iDisplayMode = 0;
    QPointer<HDRPositionPicker> m_pPicker;
    CGeometryLabel* m_pLabel = nullptr;
    QLabel* m_pTitle = nullptr;
    HDRSlider* m_pExponent = nullptr;
    HDRSlider* m_pSharpness = nullptr;
    HDRSlider* m_pIntensity = nullptr;
    QPushButton* m_pReset = nullptr;
    QPushButton* m_pFinish = nullptr;
    QPushButton* m_pAddPos = nullptr;
    QPushButton* m_pAddNeg = nullptr;
    QPushButton* m_pInvert = nullptr;
    QPushButton* m_pDuplicate = nullptr;
    QPushButton* m_pDelete = nullptr;
    _gui::CContextMenuPushButton* m_pDisplay[3] = {nullptr, nullptr, nullptr};
    QShortcut* m_pDeleteShortcut = nullptr;
    QShortcut* m_pSelectShortcuts[2] = {nullptr, nullptr};
    QShortcut* m_pDisplayShortcuts[3] = {nullptr, nullptr, nullptr};
    QShortcut* m_pMoveShortcuts[12] = {};
    QButtonGroup* m_pDisplayGroup = nullptr;
    QTimer* m_pTimer = nullptr;
};
