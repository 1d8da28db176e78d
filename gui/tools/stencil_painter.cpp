/*
 * Runs the modal window in which spots are placed on a 16-bit RGB image, and supplies those spots
 * to the repair code. begin() borrows the caller's image and sizes the buffers; pixmap() then
 * renders two previews on demand, one with spots and variation and a plain one for the navigator.
 * Editing slots change the view's spots or a flag and end in refresh(), which lays out, clamps,
 * repaints and sets the controls. The navigator turns clicks into a zoom centre for the main view.
 * From construction to destruction the window takes part in IStencilRepair, restoring its
 * predecessor at the end.
 */
#include "stencil_painter.h"

#include "engine/fusion/mp_stencil.h"
#include "engine/image/mp_view.h"
#include "engine/mp_settings.h"
#include "gui/widgets/dialog_seam.h"
#include "gui/widgets/gui_opacity.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/screen_seam.h"
#include "model/services/CPixmapRequest.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The radius range that the size sliders span; relativeSize() and radiusOf() convert between it
// and 0 to 1.
constexpr float kMinRadius = 0.009f;
constexpr float kMaxRadius = 0.05f;
// The same step number must be registered and reported in OnRecalcAll() for the progress to count.
constexpr int kRecalcStep = 19;

QString toolTipText(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

// Three groups of four steps, 1, 5 and 10 pixels, each ordered left, right, up, down. Kind 7 is
// the second group's downward step, (0, 5).
constexpr int kMoveOffsets[12][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1},   {-5, 0}, {5, 0},
                                     {0, -5}, {0, 5}, {-10, 0}, {10, 0}, {0, -10}, {0, 10}};

const char* const kGradient = "stop:0 #3f3f3f, stop:1 #dfdfdf";

} // namespace

// ---- 16-bit scratch ----------------------------------------------------------------------------------------------

CPixelBuffer16::~CPixelBuffer16() { clear(); }

// Grows the buffer but does not shrink it. A large enough buffer is returned with its old
// contents; otherwise the old one is freed before the new one is allocated, so the two never take
// memory together, and the new values start at zero. Returns null when memory runs out, or for a
// count of 0 with no buffer.
quint16* CPixelBuffer16::reserve(quint64 n) {
    if (data && capacity >= n)
        return data;
    clear();
    if (n == 0)
        return nullptr;
    data = new (std::nothrow) quint16[size_t(n)]();
    // After a failed allocation the capacity stays 0, so the capacity tests in pixmap() remain
    // valid.
    capacity = data ? n : 0;
    return data;
}

// Pointer and capacity are reset together, so clearing twice or destroying a cleared buffer does
// no harm.
void CPixelBuffer16::clear() {
    delete[] data;
    data = nullptr;
    capacity = 0;
}

// ---- navigator -----------------------------------------------------------------------------------------------------

CRadarLabel::CRadarLabel(QWidget* owner, CStencilPainter* painter) : _gui::CBaseLabel(owner), m_pPainter(painter) {
    // With tracking on, moves arrive without a button held, which is why mouseMoveEvent() has to
    // test m_bPressed.
    setMouseTracking(true);
    reset();
}

void CRadarLabel::reset() {
    m_bPressed = false;
    m_contentsRect = m_imageRect = m_displayRect = QRectF();
}

// Fits the image into the label and centres it. The rectangles are emptied first, so every early
// return leaves a state in which paintEvent() draws nothing and toImage() reports no position.
void CRadarLabel::updateLayout() {
    m_contentsRect = m_imageRect = m_displayRect = QRectF();
    int w = 0;
    int h = 0;
    const QRect contents = contentsRect();
    if (contents.isEmpty() || !m_pPainter || !m_pPainter->stencilImage(w, h) || w <= 0 || h <= 0)
        return;
    m_contentsRect = QRectF(contents);
    m_imageRect = QRectF(0, 0, w, h);
    // Taking 6 pixels off each dimension leaves at least 3 on every side. In a 172 x 97 label, a
    // fitted size of 136 x 91 is placed at (18, 3).
    const QSizeF size = _gui::FitSizeKeepAspect(m_contentsRect.size() - QSizeF(6, 6), m_imageRect.size());
    const double x = std::max(0.0, m_contentsRect.width() - size.width()) / 2.0;
    const double y = std::max(0.0, m_contentsRect.height() - size.height()) / 2.0;
    m_displayRect = QRectF(x, y, size.width(), size.height());
}

// Converts a label point to fractions of the image, or (-1, -1) without a layout. Points in the
// margin are kept and give values below 0 or above 1, so receivers must cope with both.
QPointF CRadarLabel::toImage(const QPoint& p) const {
    if (m_displayRect.isEmpty())
        return {-1.0, -1.0};
    const QPointF f = ContentsFraction(this, p);
    const double dx = m_displayRect.x();
    const double dy = m_displayRect.y();
    const double dw = m_displayRect.width();
    const double dh = m_displayRect.height();
    // dw + 2 * dx is the full contents width. With dw 136 and dx 18, the middle of the label gives
    // 172 * 0.5 - 18 = 68, which is 0.5; the left edge gives -18 / 136, about -0.13.
    const double x = std::clamp((dw + 2.0 * dx) * f.x() - dx, -dx, dw + dx) / dw;
    const double y = std::clamp((dh + 2.0 * dy) * f.y() - dy, -dy, dh + dy) / dh;
    return {x, y};
}

void CRadarLabel::mousePressEvent(QMouseEvent* event) {
    m_bPressed = true;
    // Sent on the press itself, so a click without any movement already moves the view.
    emit SigSetZoomCenter(toImage(event->position().toPoint()));
    _gui::CBaseLabel::mousePressEvent(event);
}

void CRadarLabel::mouseMoveEvent(QMouseEvent* event) {
    if (m_bPressed)
        emit SigSetZoomCenter(toImage(event->position().toPoint()));
    _gui::CBaseLabel::mouseMoveEvent(event);
}

void CRadarLabel::mouseReleaseEvent(QMouseEvent* event) {
    m_bPressed = false;
    _gui::CBaseLabel::mouseReleaseEvent(event);
}

void CRadarLabel::wheelEvent(QWheelEvent* event) {
    emit SigWheel(event->angleDelta().y(), event->position().toPoint());
    _gui::CBaseLabel::wheelEvent(event);
}

void CRadarLabel::paintEvent(QPaintEvent*) {
    // Asking for the plain preview may render both previews first, so the first paint after a
    // change can take longer.
    QPixmap* preview = m_pPainter ? m_pPainter->pixmap(1) : nullptr;
    if (!preview || preview->isNull() || m_imageRect.isEmpty() || m_displayRect.isEmpty())
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The alpha bits are forced on, because the colour is written in Source mode and would
    // otherwise carry its own alpha into the label.
    painter.fillRect(m_contentsRect, QColor::fromRgb(QRgb(0xff000000u | unsigned(MP_UI_GetBackgroundColor()))));
    painter.drawPixmap(m_displayRect, *preview, QRectF(preview->rect()));
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    // The visible part is given in fractions of the image. With a display at x 18 and width 136, a
    // part from 0.25 to 0.75 runs from 52 to 120, and the frame is 67 wide.
    const QRectF v = m_pPainter->view()->visibleRect();
    const QPointF from(m_displayRect.width() * v.x() + m_displayRect.x(),
                       m_displayRect.height() * v.y() + m_displayRect.y());
    const QPointF to(m_displayRect.width() * (v.x() + v.width()) + m_displayRect.x(),
                     m_displayRect.height() * (v.y() + v.height()) + m_displayRect.y());
    // A one-pixel outline covers one pixel more than the rectangle's size, hence the subtraction.
    const QRectF frame(from, QSizeF(to.x() - from.x() - 1.0, to.y() - from.y() - 1.0));
    // At high zoom the frame would shrink to a dot, so under 5 pixels in either dimension a cross
    // marks its centre.
    if (frame.width() >= 5.0 && frame.height() >= 5.0)
        painter.drawRect(frame);
    else
        _gui::DrawCross(&painter, frame.center(), 6.0f);
}

// ---- the window ----------------------------------------------------------------------------------------------------

float CStencilPainter::relativeSize(float radius) {
    // Maps a radius linearly to a slider position, after clamping it to the range. 0.025 gives
    // 0.016 / 0.041, about 0.39.
    const float r = std::clamp(radius, kMinRadius, kMaxRadius);
    return std::clamp((r - kMinRadius) / (kMaxRadius - kMinRadius), 0.0f, 1.0f);
}

float CStencilPainter::radiusOf(float relative) {
    // The inverse of relativeSize(): 0.5 gives 0.0295. NaN would pass through std::clamp
    // unchanged, so it is turned into 0 and yields the smallest radius.
    const float v = std::isnan(relative) ? 0.0f : std::clamp(relative, 0.0f, 1.0f);
    return std::clamp(kMinRadius + (kMaxRadius - kMinRadius) * v, kMinRadius, kMaxRadius);
}

CStencilPainter::CStencilPainter(QWidget* parent) : QDialog(parent) {
    const QRect screen = ScreenSeam::primaryGeometry();
    m_iViewWidth = int(screen.width() * 0.7);
    m_iViewHeight = int(screen.height() * 0.7);
    // Progress goes through a replaceable function; OnRecalcAll() also accepts an empty one.
    m_progressSink = [](int step, float value) { HDRProgressThread::progress(step, value); };

    setWindowTitle(tr("Stencil Painter"));
    setWindowIcon(QIcon::fromTheme("ProgrammSmybol"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto* layout = new QHBoxLayout(this);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_pView = new CStencilLabel(this, this);
    m_pView->setFixedSize(m_iViewWidth, m_iViewHeight);
    layout->addWidget(m_pView);
    connect(m_pView, &_gui::CBaseLabel::SigUpdate, this, &CStencilPainter::OnUpdate);
    // A direct connection runs the slot before the view's emit returns, so the view continues with
    // the new mode already set.
    connect(m_pView, &CStencilLabel::SigSetNewStencil, this, &CStencilPainter::OnSetNewStencil, Qt::DirectConnection);
    connect(m_pView, &CStencilLabel::SigToggleBestMatch, this, &CStencilPainter::OnToggleBestMatch);
    // Direct for the same reason: the dirty flag must be set before the view next asks for a
    // pixmap.
    connect(m_pView, &CStencilLabel::SigCreatePixmap, this, &CStencilPainter::OnCreatePixmap, Qt::DirectConnection);

    auto* column = new QVBoxLayout;
    layout->addLayout(column);
    auto iconButton = [](QPushButton* b, int w, const char* icon, const QString& tip) {
        b->setFixedSize(w, 34);
        b->setIcon(QIcon::fromTheme(icon));
        b->setToolTip(toolTipText(tip));
        return b;
    };

    // Group 1: navigator and preview toggles.
    auto* group1 = new QGroupBox(this);
    group1->setFixedWidth(192);
    auto* g1 = new QVBoxLayout(group1);
    m_pRadar = new CRadarLabel(group1, this);
    // The navigator keeps the proportions of the main view: 1344 x 756 gives 172 * 756 / 1344 =
    // 96.75, rounded to 97. The lower bound of 1 prevents a division by zero.
    m_pRadar->setFixedSize(172, _gui::RoundToInt(172.0f * float(m_iViewHeight) / float(std::max(1, m_iViewWidth))));
    connect(m_pRadar, &CRadarLabel::SigSetZoomCenter, m_pView, &CStencilLabel::OnSetZoomCenter);
    connect(m_pRadar, &CRadarLabel::SigWheel, m_pView, &CStencilLabel::OnWheel);
    g1->addWidget(m_pRadar);
    g1->addSpacing(20);
    auto* variationRow = new QHBoxLayout;
    m_pVariation = iconButton(new QPushButton(group1), 34, "StencilShowVariation",
                              tr("tooltip Stencil Window Show Variation"));
    m_pVariation->setCheckable(true);
    connect(m_pVariation, &QPushButton::toggled, this, &CStencilPainter::OnEnableVariation);
    m_pVariationSlider = new HDRSlider(group1, "-", "+");
    m_pVariationSlider->setLabelsVisible(false);
    m_pVariationSlider->setGradient(kGradient);
    m_pVariationSlider->setFixedWidth(104);
    m_pVariationSlider->setRelativeDefault(0.5f);
    m_pVariationSlider->m_bTracking = true;
    m_pVariationSlider->setToolTip(toolTipText(tr("tooltip Stencil Window Variation Intensity")));
    connect(m_pVariationSlider, &HDRSlider::valueUpdated, this, &CStencilPainter::OnVariationIntensityUpdated);
    variationRow->addWidget(m_pVariation);
    variationRow->addWidget(m_pVariationSlider);
    g1->addLayout(variationRow);
    g1->addSpacing(4);
    auto* toggleRow = new QHBoxLayout;
    m_pSpotsToggle =
        iconButton(new QPushButton(group1), 76, "StencilActive", tr("tooltip Stencil Window Stencil Active"));
    m_pSpotsToggle->setCheckable(true);
    connect(m_pSpotsToggle, &QPushButton::toggled, this, &CStencilPainter::OnEnableStencils);
    m_pSourcesToggle =
        iconButton(new QPushButton(group1), 76, "StencilShowSources", tr("tooltip Stencil Window Show Sources"));
    m_pSourcesToggle->setCheckable(true);
    connect(m_pSourcesToggle, &QPushButton::toggled, this, &CStencilPainter::OnShowSources);
    toggleRow->addWidget(m_pSpotsToggle);
    toggleRow->addWidget(m_pSourcesToggle);
    g1->addLayout(toggleRow);
    column->addWidget(group1, 0, Qt::AlignTop);

    // Group 2: all spots.
    auto* group2 = new QGroupBox(this);
    group2->setFixedWidth(192);
    auto* g2 = new QHBoxLayout(group2);
    m_pRecalcAll =
        iconButton(new QPushButton(group2), 76, "StencilRecalcAll", tr("tooltip Stencil Window Recalc All"));
    connect(m_pRecalcAll, &QPushButton::clicked, this, &CStencilPainter::OnRecalcAll);
    m_pDeleteAll =
        iconButton(new QPushButton(group2), 76, "StencilDeleteAll", tr("tooltip Stencil Window Delete All"));
    connect(m_pDeleteAll, &QPushButton::clicked, this, &CStencilPainter::OnDeleteAll);
    g2->addWidget(m_pRecalcAll);
    g2->addWidget(m_pDeleteAll);
    column->addWidget(group2, 0, Qt::AlignTop);

    // Group 3: the spots one by one.
    m_pGroup = new _gui::COpacityGroupBox(this);
    m_pGroup->setTitle("Placeholder");
    m_pGroup->setFixedWidth(192);
    auto* g3 = new QVBoxLayout(m_pGroup);
    auto* newRow = new QHBoxLayout;
    m_pNew = new _gui::COpacityPushButton(m_pGroup);
    iconButton(m_pNew, 34, "StencilNew", tr("tooltip Stencil Window New Stencil"));
    m_pNew->setCheckable(true);
    connect(m_pNew, &QPushButton::toggled, this, &CStencilPainter::OnNewStencil);
    m_pNewSize = new _gui::HDROpacitySlider(m_pGroup, tr("Größe"), "-", "+");
    m_pNewSize->setGradient(kGradient);
    m_pNewSize->setFixedWidth(104);
    m_pNewSize->setTracking(true);
    m_pNewSize->setDefaultValue(relativeSize(0.025f));
    m_pNewSize->setToolTip(toolTipText(tr("tooltip Stencil Window New Stencil Size")));
    connect(m_pNewSize, &_gui::HDROpacitySlider::SigValueUpdated, this, &CStencilPainter::OnNewSizeUpdated);
    newRow->addWidget(m_pNew);
    newRow->addWidget(m_pNewSize);
    g3->addLayout(newRow);
    g3->addSpacing(40);
    m_pSize = new _gui::HDROpacitySlider(m_pGroup, tr("Größe"), "-", "+");
    m_pSize->setGradient(kGradient);
    m_pSize->setFixedWidth(172);
    m_pSize->setTracking(true);
    m_pSize->setDefaultValue(relativeSize(0.025f));
    m_pSize->setToolTip(toolTipText(tr("tooltip Stencil Window Stencil Size")));
    connect(m_pSize, &_gui::HDROpacitySlider::SigControlUpdated, this, &CStencilPainter::OnSizeUpdated);
    connect(m_pSize, &_gui::HDROpacitySlider::SigControlFinished, this, &CStencilPainter::OnSizeUpdateFinished);
    g3->addWidget(m_pSize);
    g3->addSpacing(20);
    auto* matchRow = new QHBoxLayout;
    m_pBestMatch = new _gui::COpacityPushButton(m_pGroup);
    iconButton(m_pBestMatch, 76, "StencilBestMatch", tr("tooltip Stencil Window Best Match"));
    connect(m_pBestMatch, &QPushButton::clicked, this, &CStencilPainter::OnBestMatch);
    m_pDelete = new _gui::COpacityPushButton(m_pGroup);
    iconButton(m_pDelete, 76, "StencilDelete", tr("tooltip Stencil Window Delete"));
    connect(m_pDelete, &QPushButton::clicked, this, &CStencilPainter::OnDeleteSelected);
    matchRow->addWidget(m_pBestMatch);
    matchRow->addWidget(m_pDelete);
    g3->addLayout(matchRow);
    column->addWidget(m_pGroup, 0, Qt::AlignTop);

    column->addItem(new QSpacerItem(172, 1, QSizePolicy::Fixed, QSizePolicy::Expanding));

    // Group 4: finish.
    auto* group4 = new QGroupBox(this);
    group4->setFixedWidth(192);
    auto* g4 = new QVBoxLayout(group4);
    m_pFinish = new QPushButton(tr("Beenden"), group4);
    m_pFinish->setFixedSize(172, 34);
    m_pFinish->setToolTip(toolTipText(tr("tooltip Stencil Window Finish")));
    connect(m_pFinish, &QPushButton::clicked, this, &CStencilPainter::OnFinish);
    g4->addWidget(m_pFinish);
    column->addWidget(group4, 0, Qt::AlignBottom);

    // Must follow the creation of all widgets: the toggles it sets can run slots that call
    // refresh(), which touches the view, the navigator and every control.
    reset();
    // The former provider is kept so that the destructor can put it back.
    m_pRepairBefore = IStencilRepair::install(this);
}

CStencilPainter::~CStencilPainter() {
    // If another provider has been installed since, it stays in place; restoring unconditionally
    // would throw it out.
    if (IStencilRepair::current() == this)
        IStencilRepair::install(m_pRepairBefore);
    releasePixmaps();
}

// Returns spots, template, flags and view to their starting values; the borrowed image and the
// buffers are left alone. Each flag is set before its button, because setChecked() emits toggled
// when the state changes and the slot refreshes at once.
void CStencilPainter::reset() {
    m_pView->clearSpots();
    m_fIntensity = 0.5f;
    m_template = SStencilSpotValues{};
    m_bVariation = false;
    m_pVariation->setChecked(false);
    m_bSpotsOn = true;
    m_pSpotsToggle->setChecked(true);
    m_bShowSources = false;
    m_pSourcesToggle->setChecked(false);
    m_pView->resetView();
    m_bDirty = true;
    m_bNewSpotMode = false;
    m_pNew->setChecked(false);
}

// Takes the image without copying it, so the caller must keep it alive and unchanged in size until
// end(). The buffers come first: if they fail, image and size are not taken over, and pixmap()
// returns null because the previews are gone.
bool CStencilPainter::begin(quint16* image, int width, int height) {
    if (!image || width <= 0 || height <= 0)
        return false;
    if (!prepareBuffers(width, height))
        return false;
    m_pImage = image;
    m_iWidth = width;
    m_iHeight = height;
    return true;
}

void CStencilPainter::end() { releasePixmaps(); }

// Opens no window if begin() fails. The previews are released as soon as the modal loop returns.
void CStencilPainter::exec(quint16* image, int width, int height) {
    if (!begin(image, width, height))
        return;
    QDialog::exec();
    end();
}

// Drops the old previews and makes room for three 16-bit values and one display pixel per image
// pixel. An image of 6000 x 4000 needs 72 million values in the first buffer and 24 million pixels
// in the second.
bool CStencilPainter::prepareBuffers(int width, int height) {
    releasePixmaps();
    if (width <= 0 || height <= 0)
        return false;
    const quint64 pixels = quint64(width) * quint64(height);
    // The display buffer is sized with a 32-bit count, so larger images are refused before the
    // cast could cut the number.
    if (!m_work.reserve(pixels * 3) || pixels > quint64(0xffffffffu) || !m_display.reserve(unsigned(pixels)))
        return false;
    m_pPreviews[0] = new CPixmapRequest();
    m_pPreviews[1] = new CPixmapRequest();
    m_bDirty = true;
    return true;
}

// The pointers are nulled, so begin(), end() and the destructor may all call this in any order.
// The two large buffers stay allocated for the next image.
void CStencilPainter::releasePixmaps() {
    for (auto& preview : m_pPreviews) {
        delete preview;
        preview = nullptr;
    }
}

const uint16_t* CStencilPainter::stencilImage(int& width, int& height) const {
    width = m_iWidth;
    height = m_iHeight;
    return m_pImage;
}

// Renders both previews from a fresh copy of the image. The first gets the spots and then the
// variation, the second stays plain. The caller must have checked image and buffer sizes, as
// pixmap() does, because nothing is tested here.
void CStencilPainter::renderPreviews() {
    const quint64 pixels = quint64(m_iWidth) * quint64(m_iHeight);
    for (int i = 0; i < 2; ++i) {
        std::memcpy(m_work.data, m_pImage, size_t(pixels * 3) * sizeof(quint16));
        if (i == 0) {
            if (m_bSpotsOn) {
                const StencilSpotList& list = m_pView->spotList();
                MP_StencilApply(list.count, list.x, list.y, list.radius, list.sourceX, list.sourceY, m_iWidth,
                                m_iHeight, m_work.data, m_pImage);
            }
            // Runs after the spots so that the enhancement also shows how well the repaired areas
            // blend in. It works in place on the copy.
            if (m_bVariation)
                MP_StencilEnhance(m_fIntensity, m_iWidth, m_iHeight, m_work.data, m_work.data);
        }
        MP_RGB16ToARGBThreaded(m_iWidth, m_iHeight, m_work.data, m_display.data);
        // The QImage merely wraps m_display, which the next pass overwrites, so the preview must
        // not hold on to its memory.
        QImage image(reinterpret_cast<const uchar*>(m_display.data), m_iWidth, m_iHeight, 4 * m_iWidth,
                     QImage::Format_ARGB32);
        m_pPreviews[i]->setImage(&image);
    }
    // Both previews are rebuilt together, so one flag covers them.
    m_bDirty = false;
    ++m_iRenders;
}

// Returns a preview, rendering first if something changed or the pixmap is still null. The result
// is null for a bad index, outside begin() and end(), or when the buffers are too small. The
// pointer belongs to this window and ends with releasePixmaps().
QPixmap* CStencilPainter::pixmap(int index) {
    if (index < 0 || index >= 2 || !m_pImage || m_iWidth <= 0 || m_iHeight <= 0 || !m_pPreviews[0] ||
        !m_pPreviews[1])
        return nullptr;
    const quint64 pixels = quint64(m_iWidth) * quint64(m_iHeight);
    if (!m_work.data || m_work.capacity < pixels * 3 || !m_display.data || m_display.capacity < pixels)
        return nullptr;
    if (m_bDirty || m_pPreviews[index]->pixmap.isNull())
        renderPreviews();
    return &m_pPreviews[index]->pixmap;
}

// Hands the spots to the repair code. With the spots switched off or none placed it returns false
// and leaves the caller's list as it was.
bool CStencilPainter::repairSpots(StencilSpotList& list) {
    if (!m_bSpotsOn || m_pView->spotCount() == 0)
        return false;
    list = m_pView->spotList();
    return list.count > 0;
}

// Brings the window in line with its state. The view's layout is updated before its spots are
// clamped, and painting is only queued, so it sees the finished result. It does not mark the
// previews dirty; callers whose change affects the pixels do that themselves.
void CStencilPainter::refresh() {
    m_pView->updateLayout();
    m_pView->clampSpots();
    m_pView->update();
    m_pRadar->updateLayout();
    m_pRadar->update();
    updateControls();
}

// Collects the enabled states first and applies them at the end. If the view cannot be edited, the
// spot group is faded and its controls are off. In new-spot mode the size of the next spot is
// adjustable, otherwise that of the selected one, never both.
void CStencilPainter::updateControls() {
    const int count = m_pView->spotCount();
    float opacity = 0.25f;
    bool newEnabled = false;
    bool newSizeEnabled = false;
    bool sizeEnabled = false;
    bool deleteEnabled = false;
    bool matchEnabled = false;
    if (m_pView->canEdit()) {
        opacity = 1.0f;
        newEnabled = count < CStencilLabel::kMaxSpots;
        if (m_bNewSpotMode) {
            newSizeEnabled = true;
        } else {
            const int s = m_pView->selectedSpot();
            if (s >= 0) {
                const SStencilSpotValues spot = m_pView->spotData(s);
                // Showing the selection must not resize it: only the user's own moves of the slider do.
                const QSignalBlocker block(m_pSize);
                m_pSize->setValue(relativeSize(spot.radius));
                sizeEnabled = true;
                deleteEnabled = true;
                // The button switches a spot to automatic matching, so it has nothing to offer
                // when that is already on.
                matchEnabled = !spot.automatic;
            }
        }
    }
    m_pGroup->setOpacity(opacity);
    m_pNew->setOpacity(opacity);
    m_pBestMatch->setOpacity(opacity);
    m_pDelete->setOpacity(opacity);
    m_pNewSize->setOpacity(opacity);
    m_pSize->setOpacity(opacity);
    m_pVariationSlider->setEnabledSilently(m_bVariation);
    m_pVariationSlider->setRelativeValue(m_fIntensity);
    m_pGroup->setTitle(tr("Korrektureinheiten") + "  " + QString::asprintf("( %i/%i )", count, CStencilLabel::kMaxSpots));
    {
        // Blocked so that showing the stored size cannot run OnNewSizeUpdated(), which would write
        // the radius back and call refresh() from within itself.
        const QSignalBlocker block(m_pNewSize);
        m_pNewSize->setValue(relativeSize(m_template.radius));
    }
    m_pNew->setEnabled(newEnabled);
    m_pNewSize->setEnabled(newSizeEnabled);
    m_pSize->setEnabled(sizeEnabled);
    m_pDelete->setEnabled(deleteEnabled);
    m_pBestMatch->setEnabled(matchEnabled);
    m_pRecalcAll->setEnabled(count > 0);
    m_pDeleteAll->setEnabled(count > 0);
}

// Gives the selected spot the slider's radius and makes its source automatic again, since a source
// picked for the old size may no longer suit. While the slider moves that is all; the search waits
// for the end of the change.
void CStencilPainter::resizeSelected(bool finished) {
    const int s = m_pView->selectedSpot();
    const float r = radiusOf(m_pSize->value());
    if (s < 0)
        return;
    CStencilSpot* spot = m_pView->spot(s);
    spot->radius = r;
    spot->active = true;
    spot->automatic = true;
    if (finished) {
        m_pView->findBestMatch(s);
        m_pView->rematchOverlapping(s);
        // Sorting comes last because it can change the positions in the array, and s would then
        // name another spot.
        m_pView->sortBySize();
    }
}

// Sets automatic matching, or flips it if toggle is true. A search follows when it ends up on;
// switching it off keeps the current source.
void CStencilPainter::matchSelected(bool toggle) {
    const int s = m_pView->selectedSpot();
    if (s < 0)
        return;
    CStencilSpot* spot = m_pView->spot(s);
    spot->automatic = toggle ? !spot->automatic : true;
    if (spot->automatic) {
        m_pView->findBestMatch(s);
        m_pView->rematchOverlapping(s);
    }
}

void CStencilPainter::OnUpdate() { refresh(); }

void CStencilPainter::OnSetNewStencil(bool on) {
    m_bNewSpotMode = on;
    // If this changes the button, its toggled signal runs OnNewStencil(), which drops the
    // selection and refreshes.
    m_pNew->setChecked(on);
}

// Just marks the previews; the rendering happens at the next pixmap() call, so several requests
// cost one pass.
void CStencilPainter::OnCreatePixmap() { m_bDirty = true; }

void CStencilPainter::OnEnableVariation(bool on) {
    m_bVariation = on;
    m_bDirty = true;
    refresh();
}

void CStencilPainter::OnVariationIntensityUpdated() {
    m_fIntensity = std::clamp(m_pVariationSlider->relativeValue(), 0.0f, 1.0f);
    m_bDirty = true;
    refresh();
}

void CStencilPainter::OnEnableStencils(bool on) {
    m_bSpotsOn = on;
    m_bDirty = true;
    refresh();
}

void CStencilPainter::OnShowSources(bool on) {
    m_bShowSources = on;
    m_bDirty = true;
    refresh();
}

// Searches the source of every active spot anew and reports progress. The progress object lives to
// the end of the block, so the final pause keeps the finished display up for a moment.
void CStencilPainter::OnRecalcAll() {
    const int count = m_pView->spotCount();
    if (count > 0) {
        HDRProgressThread progress(1, 0);
        HDRProgressThread::registerStep(kRecalcStep, true);
        HDRProgressThread::setTitle(QString(), QCoreApplication::translate("ProgressWindowTitle", "Neuberechnung"));
        const double start = MP_TimeNow();
        int done = 0;
        // Targets and radii stay put meanwhile: a spot that a neighbour's search has already sent looking
        // keeps that answer instead of searching again.
        m_pView->beginSearchBatch();
        for (int i = 0; i < CStencilLabel::kMaxSpots; ++i) {
            if (m_pView->spot(i)->active) {
                m_pView->findBestMatch(i);
                m_pView->rematchOverlapping(i);
                ++done;
            }
            // Slots without a spot report the same fraction again. With 4 spots, the second one
            // found gives 2 / 4 = 0.5. The division is sound because count is above 0 here.
            if (m_progressSink)
                m_progressSink(kRecalcStep, float(done) / float(count));
        }
        // Closes the batch before anything else runs, so later edits search again instead of
        // reusing its answers.
        m_pView->endSearchBatch();
        std::printf("OnRecalcAll: %s ms\n", QByteArray::number(MP_TimeSince(start)).constData());
        std::fflush(stdout);
        _gui::SleepMs(250);
    }
    refresh();
}

void CStencilPainter::OnDeleteAll() {
    IDialogSeam::Question question;
    question.icon = QMessageBox::Question;
    question.title = tr("Alle Korrekturen löschen");
    question.text = tr("Sollen alle Korrekturen wirklich gelöscht werden?");
    question.acceptText = tr("Ja");
    question.rejectText = tr("Nein");
    if (IDialogSeam::current()->ask(this, question) != IDialogSeam::Answer::Accept)
        return;
    m_pView->clearSpots();
    m_bDirty = true;
    refresh();
}

void CStencilPainter::OnNewStencil(bool on) {
    // Without a selection the controls and the next click concern the new spot rather than an old
    // one.
    if (on)
        m_pView->unselectAll();
    m_bNewSpotMode = on;
    refresh();
}

void CStencilPainter::OnNewSizeUpdated() {
    // Changes the template for spots still to come; existing spots keep their radius.
    m_template.radius = radiusOf(m_pNewSize->value());
    refresh();
}

void CStencilPainter::OnSizeUpdated() {
    resizeSelected(false);
    refresh();
}

void CStencilPainter::OnSizeUpdateFinished() {
    resizeSelected(true);
    refresh();
}

void CStencilPainter::OnBestMatch() {
    matchSelected(false);
    refresh();
}

void CStencilPainter::OnToggleBestMatch() {
    matchSelected(true);
    refresh();
}

void CStencilPainter::OnDeleteSelected() {
    m_pView->deleteSelected();
    refresh();
}

void CStencilPainter::OnFinish() { accept(); }

void CStencilPainter::OnSelectOther(int forward) {
    m_pView->selectOther(m_pView->selectedSpot(), forward != 0);
    refresh();
}

void CStencilPainter::OnMoveStencil(int kind) {
    // An unknown kind becomes a zero offset, so moveSelected() is called but shifts by nothing.
    const QPoint d = kind >= 0 && kind < 12 ? QPoint(kMoveOffsets[kind][0], kMoveOffsets[kind][1]) : QPoint();
    m_pView->moveSelected(d);
    m_bDirty = true;
    refresh();
}

void CStencilPainter::OnSizePlus() {
    // Both sliders get the step; updateControls() has enabled at most one of them.
    m_pNewSize->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    m_pSize->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void CStencilPainter::OnSizeMinus() {
    m_pNewSize->triggerAction(QAbstractSlider::SliderSingleStepSub);
    m_pSize->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

// Each showing starts with a reset view and new-spot mode off, while the spots themselves are
// kept. The image must be in place by then, since refresh() lays out the view and the navigator
// from it.
void CStencilPainter::showEvent(QShowEvent* event) {
    m_pView->resetView();
    m_bDirty = true;
    m_bNewSpotMode = false;
    m_pNew->setChecked(false);
    refresh();
    m_pFinish->setFocus();
    QDialog::showEvent(event);
}

void CStencilPainter::enterEvent(QEnterEvent* event) {
    m_bMouseInside = true;
    refresh();
    QDialog::enterEvent(event);
}

void CStencilPainter::leaveEvent(QEvent* event) {
    // A leave event with the cursor still over the window changes nothing, so the state does not
    // flicker.
    if (!geometry().contains(QCursor::pos())) {
        m_bMouseInside = false;
        refresh();
    }
    QDialog::leaveEvent(event);
}
