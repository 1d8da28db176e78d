// The dock of workflow stage 2: it chooses the HDR merge operator of the current exposure series from the
// compiled-in operator description and keeps that operator's parameter sliders. The series merge, the main
// window and the batch run read the chosen kernel name and a parameter block from it.
#pragma once

#include "gui/widgets/hdr_dialogs.h"

#include <QString>

#include <array>
#include <vector>

class HDRSlider;
class QGroupBox;
class QListWidgetItem;
class QStackedWidget;
class _QListWidgetWithContextMenu;

class HDROperatorDockWidget;
// The one HDR operator dock of the program (null before it is built and after it is gone).
extern HDROperatorDockWidget* g_pHDROperatorDock;

class HDROperatorDockWidget : public HDRDockWidget {
    Q_OBJECT
public:
    static constexpr const char* kDescriptionPath = ":/operators/HDROperators.xml";
    // Parameter slots per operator and floats per slot of a parameter block (10240 bytes in all).
    static constexpr int kSlots = 10;
    static constexpr int kSetsPerSlot = 256;
    static constexpr int kBlockFloats = kSlots * kSetsPerSlot;

    // The description path is for tests; the program always reads the compiled-in resource.
    HDROperatorDockWidget(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = {},
                          const QString& descriptionPath = QString::fromLatin1(kDescriptionPath));
    ~HDROperatorDockWidget() override;

    void getInfoText(QString& text) override;

    // The kernel of the current operator; empty when the description offered none.
    QString currentKernelName() const;
    // Fills a caller-owned block of kBlockFloats floats: set 0 of slot i is the relative value of the current
    // operator's slider in slot i, every other float 0. All zero when the description offered no operator.
    void currentOperatorParameters(float* block) const;

    // Sets every slider of the operator at `row` back to its default, without signals.
    void resetOperatorSliders(int row);

    _QListWidgetWithContextMenu* m_pOperatorList = nullptr;
    QGroupBox* m_pParameterGroup = nullptr;
    QStackedWidget* m_pParameterPages = nullptr;
    // One row per offered operator, ten slots indexed by the parameter's position within its operator.
    std::vector<std::array<HDRSlider*, kSlots>> m_pParameterSliders;
    int m_iOperatorCount = 0;

signals:
    void operatorUpdated();
    void operatorUpdatedForced();

public slots:
    void operatorSelected(int row);
    void parameterSliderValueChanged();
    void itemDoubleClicked(QListWidgetItem* item);
    void listItemEntered(QListWidgetItem* item);

private:
    void buildFromDescription(const QString& path);
};
