// The texture chooser: a window-modal grid of thumbnails of every texture in a slider's range, sized to the
// screen, the current value framed; a press on a thumbnail ends it with that value.
#pragma once

#include "gui/widgets/tool_types.h"

#include <QDialog>

class QAbstractSlider;
class QButtonGroup;
class QPushButton;
class QVBoxLayout;

struct TextureLayout {
    int columns = 0;
    int rows = 0;
    int edge = 0;
    int margin = 0;
};

class CTextureSelector : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLayouts = 15;
    static constexpr int kRows = 5;
    static constexpr int kColumns = 10;

    explicit CTextureSelector(QWidget* parent = nullptr);
    ~CTextureSelector() override;

    // The chosen value, or the slider's own value when nothing was chosen or no choice is offered.
    int selectFor(QAbstractSlider* slider);

    void computeLayouts();
    void clearButtons();
    void fillButtons();

    int layoutIndex() const { return m_iLayoutIndex; }
    const TextureLayout& layout(int i) const { return m_layouts[i]; }
    QPushButton* button(int row, int column) const { return m_pButtons[row * kColumns + column]; }
    QButtonGroup* buttonGroup() const { return m_pGroup; }

public slots:
    void OnTextureSelected(int id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildGrid(QVBoxLayout* layout);

    int m_iAvailableWidth = 0;
    int m_iAvailableHeight = 0;
    int m_iResult = -1;
    int m_iMinimum = -1;
    int m_iMaximum = -1;
    int m_iCount = 0;
    int m_iLayoutIndex = 0;
    CPixelBuffer m_thumbnail;
    TextureLayout m_layouts[kLayouts];
    QPushButton* m_pButtons[kRows * kColumns] = {};
    QButtonGroup* m_pGroup = nullptr;
};
