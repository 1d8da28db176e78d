/*
 * Shows a modal grid of texture thumbnails and hands back the number of the one pressed. selectFor
 * takes the range and current value from a slider, picks a grid size and runs the dialog. Showing
 * the dialog fills the buttons, and pressing one stores its id and ends exec. The slider is only
 * read, so the caller has to apply the returned value. A button's group id is the texture number
 * itself, and negative ids mark buttons without a texture.
 */
#include "texture_selector.h"

#include "engine/image/mp_view.h"
#include "gui/widgets/screen_seam.h"
#include "model/services/CPixmapRequest.h"

#include <QAbstractSlider>
#include <QButtonGroup>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Columns and rows, in ascending order of capacity (4, 6, 8, 10, 12, 15 up to 50); the first-fit
// search in selectFor relies on that order.
constexpr int kTable[CTextureSelector::kLayouts][2] = {{4, 1}, {6, 1}, {4, 2}, {5, 2}, {4, 3}, {5, 3}, {6, 3}, {7, 3},
                                                       {6, 4}, {7, 4}, {8, 4}, {9, 4}, {8, 5}, {9, 5}, {10, 5}};
constexpr int kMargin = 5;
} // namespace

CTextureSelector::CTextureSelector(QWidget* parent) : QDialog(parent) {
    setWindowIcon(QIcon::fromTheme("ProgrammSmybol"));
    setWindowTitle(CTextureSelector::tr("Texture Selector"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    buildGrid(layout);
}

CTextureSelector::~CTextureSelector() = default;

void CTextureSelector::buildGrid(QVBoxLayout* layout) {
    auto* grid = new QGridLayout;
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addLayout(grid);
    m_pGroup = new QButtonGroup(this);
    m_pGroup->setExclusive(false);
    connect(m_pGroup, &QButtonGroup::idPressed, this, &CTextureSelector::OnTextureSelected);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            auto* b = new QPushButton(this);
            grid->addWidget(b, r, c);
            m_pGroup->addButton(b, -2 - (r * kColumns + c));
            m_pButtons[r * kColumns + c] = b;
        }
}

// Returns -1 without a slider, and the slider's own value if the dialog is closed without a
// choice.
int CTextureSelector::selectFor(QAbstractSlider* slider) {
    if (!slider)
        return -1;
    const QRect screen = ScreenSeam::primaryGeometry();
    m_iAvailableWidth = int((screen.right() - screen.left() + 1) * 0.5);
    m_iAvailableHeight = int((screen.bottom() - screen.top() + 1) * 0.5);
    computeLayouts();
    m_iMinimum = slider->minimum();
    m_iMaximum = slider->maximum();
    m_iCount = m_iMaximum - m_iMinimum + 1;
    m_iResult = slider->value();
    m_iLayoutIndex = kLayouts - 1;
    // The first layout that holds the range is the smallest: 0 to 12 is 13 values, so 5 by 3 is
    // taken.
    for (int i = 0; i < kLayouts; ++i)
        if (qint64(m_layouts[i].columns) * m_layouts[i].rows >= m_iCount) {
            m_iLayoutIndex = i;
            break;
        }
    // Negative values cannot be offered because negative ids mean no texture, so the dialog is not
    // opened.
    if (m_iMinimum < 0 || m_iMaximum < 0 || m_iCount <= 0 || m_iResult < 0)
        return m_iResult;
    exec();
    return m_iResult;
}

void CTextureSelector::OnTextureSelected(int id) {
    if (id < 0)
        return;
    m_iResult = id;
    accept();
}

void CTextureSelector::showEvent(QShowEvent* event) {
    fillButtons();
    QDialog::showEvent(event);
}

void CTextureSelector::computeLayouts() {
    for (int i = 0; i < kLayouts; ++i) {
        const int c = kTable[i][0], r = kTable[i][1];
        // The 10 is the margin on both sides of a thumbnail. With 960 by 540 available, 5 by 3
        // gives 182 and 170, and the smaller becomes the square edge.
        const int a = m_iAvailableWidth / c - 10;
        const int b = m_iAvailableHeight / r - 10;
        m_layouts[i] = (a > 0 && b > 0) ? TextureLayout{c, r, std::min(a, b), kMargin} : TextureLayout{};
    }
}

void CTextureSelector::clearButtons() {
    for (int i = 0; i < kRows * kColumns; ++i) {
        QPushButton* b = m_pButtons[i];
        b->hide();
        b->setIcon(QIcon());
        b->setEnabled(false);
        // A negative id of its own: no value. (The group refuses -1 itself, and the ids it would assign
        // count down from the lowest id in use, which may be a positive slot number.)
        m_pGroup->setId(b, -2 - i);
    }
    adjustSize();
}

void CTextureSelector::fillButtons() {
    if (m_iMinimum < 0 || m_iMaximum < 0 || m_iCount <= 0 || m_iResult < 0 || m_iLayoutIndex >= kLayouts)
        return;
    // Resetting first keeps buttons of a larger earlier grid hidden and frees old ids before they
    // are given out again.
    clearButtons();
    const TextureLayout& L = m_layouts[m_iLayoutIndex];
    const int e = L.edge;
    quint32* scratch = e > 0 ? m_thumbnail.reserve(unsigned(e) * unsigned(e)) : nullptr;
    int v = m_iMinimum;
    for (int r = 0; r < L.rows; ++r)
        for (int c = 0; c < L.columns; ++c, ++v) {
            QPushButton* b = button(r, c);
            b->setFixedSize(e + 2 * L.margin, e + 2 * L.margin);
            b->setIconSize(QSize(e, e));
            b->show();
            // A skipped cell stays visible but blank and disabled, and v still advances.
            if (!scratch || v > m_iMaximum || MP_UI_TextureView(e, e, scratch, v) != 1)
                continue;
            // The image wraps scratch without copying, and the next cell overwrites that buffer,
            // so the pixmap is requested within this pass.
            QImage image(reinterpret_cast<uchar*>(scratch), e, e, 4 * e, QImage::Format_ARGB32);
            if (v == m_iResult) {
                QPainter p(&image);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(QColor(255, 0, 0), 1));
                // Outlines through the corner pixels (x0, y0) and (x1, y1).
                p.drawRect(0, 0, e - 2, e - 2);
                p.drawRect(1, 1, e - 4, e - 4);
                p.setPen(QPen(QColor(0x2E, 0x2E, 0x2E), 1));
                p.drawRect(2, 2, e - 6, e - 6);
            }
            CPixmapRequest request(&image);
            b->setIcon(QIcon(request.pixmap));
            b->setEnabled(true);
            m_pGroup->setId(b, v);
        }
    adjustSize();
    const QRect screen = ScreenSeam::primaryGeometry();
    const QRect own = rect();
    // Needs the size settled by adjustSize; midpoints are aligned, so a width of 800 on 1920 gives
    // 959 - 399 = 560.
    move((screen.left() + screen.right()) / 2 - (own.left() + own.right()) / 2,
         (screen.top() + screen.bottom()) / 2 - (own.top() + own.bottom()) / 2);
}
