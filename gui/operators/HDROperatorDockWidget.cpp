/*
 * Lets the user choose an HDR merge operator and tune it with sliders, and hands the result out as
 * a kernel name and a block of floats. An XML description is turned into list rows, slider pages
 * and a slot table that share one row index, which the preset table uses too. A change by hand
 * passes through a slot that compares the sliders with the shown preset, refills the smoothing
 * combo and emits operatorUpdated; Kompression and the depth map emit operatorUpdatedForced
 * instead. Code that sets several controls blocks their signals first, so that the slots do not
 * answer halfway through. Project loading restores sliders, then the row, then the preset index,
 * because a row change can itself reset that index.
 */
#include "gui/operators/HDROperatorDockWidget.h"

#include "gui/operators/hdr_preset_table.h"
#include "gui/operators/operator_lists.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/widget_host.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_illustrations.h"
#include "engine/mp_settings.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/CPixmapRequest.h"
#include "model/services/HDRStatistic.h"
#include "model/services/IMainWindowServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QIcon>
#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QGroupBox>
#include <QListWidgetItem>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <memory>

// Set at the end of the constructor, so code reading it never meets a dock whose widgets are still
// being built.
HDROperatorDockWidget* g_pHDROperatorDock = nullptr;

namespace {

// The translation context for texts taken from the description. Texts written in this code go
// through tr() and so belong to the class's own context.
const char* const kContext = "HDROperators.xml";

// The text is inserted as it is, without escaping, so markup inside a translated tooltip takes
// effect.
QString helpForm(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

// The key is the source text itself: Qt returns it unchanged when no translation is installed, so
// an untranslated operator still shows the name from the description.
QString translated(const QString& key) { return QCoreApplication::translate(kContext, key.toUtf8().constData()); }

// An operator is offered when it is marked visible with exactly "1" and its version (0 when it is not a
// number) is at most 300.
bool offered(const QDomElement& op) {
    return op.attribute("visible") == QLatin1String("1") && op.attribute("version").toInt() <= 300;
}

} // namespace

// The three build calls add their groups to the content layout from top to bottom, so their order
// is the order on screen. They also create the widgets that the lines after them hide or resize,
// and must therefore run first.
HDROperatorDockWidget::HDROperatorDockWidget(const QString& title, QWidget* parent, Qt::WindowFlags flags,
                                             const QString& descriptionPath)
    : HDRDockWidget(title, parent, flags) {
    QVBoxLayout* layout = contentLayout();
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setSpacing(5);
    layout->setContentsMargins(9, 11, 7, 11);

    buildFromDescription(descriptionPath);
    buildDynamicGroup();
    buildDepthMapGroup();

    // These connections are looked up by name at run time: a parent without slots of exactly these
    // signatures compiles, but receives nothing and only causes a Qt warning.
    if (parent) {
        connect(this, SIGNAL(operatorUpdated()), parent, SLOT(operatorUpdated()));
        connect(this, SIGNAL(operatorUpdatedForced()), parent, SLOT(operatorUpdatedForced()));
    }
    m_pPresetCombo->setFixedWidth(width() - 40);
    // From here to the fixed height, the dock is reduced to its preset group: 90 pixels leave room
    // for that 50-pixel box, and the other groups start hidden.
    m_pOperatorList->hide();
    m_pSmoothingGroup->hide();
    m_pParameterGroup->hide();
    m_pDynamicGroup->hide();
    m_pDepthMapGroup->hide();
    setFixedHeight(90);
    g_pHDROperatorDock = this;
    innerWidget()->adjustSize();
}

HDROperatorDockWidget::~HDROperatorDockWidget() {
    // If a second dock has taken over the pointer in the meantime, the destruction of the first
    // must not clear it.
    if (g_pHDROperatorDock == this)
        g_pHDROperatorDock = nullptr;
}

// A description that cannot be opened or parsed is reported on stdout and leaves an empty
// document. The dock is then still built, with no operators, which is why the other methods check
// m_iOperatorCount or the current row before they index the slider table.
void HDROperatorDockWidget::buildFromDescription(const QString& path) {
    QDomDocument doc;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QString message;
        int line = 0;
        int column = 0;
        if (!doc.setContent(&file, &message, &line, &column)) {
            std::printf("ERROR in HDROperators.xml: %s at line %d column %d\n", message.toUtf8().constData(), line,
                        column);
            std::fflush(stdout);
            // Drops whatever the parser had read before the error, so that half a description
            // never yields operators.
            doc = QDomDocument();
        }
    } else {
        std::printf("ERROR in HDROperators.xml: %s at line 0 column 0\n", file.errorString().toUtf8().constData());
        std::fflush(stdout);
    }

    // An operator's position in this filtered vector becomes its row in the list, the page stack,
    // m_pParameterSliders, column 0 of HDRPresetTable, smoothingSet and the project keys. Hiding
    // or inserting an operator in the description shifts the rows after it in all of these.
    std::vector<QDomElement> operators;
    for (QDomElement op = doc.documentElement().firstChildElement("operator"); !op.isNull();
         op = op.nextSiblingElement("operator"))
        if (offered(op))
            operators.push_back(op);

    m_pOperatorList = new _QListWidgetWithContextMenu(this);
    for (const QDomElement& op : operators) {
        auto* item = new QListWidgetItem(translated(op.attribute("name")), m_pOperatorList);
        // The kernel name travels with the item as user data, since the visible text is translated
        // and cannot identify the operator.
        item->setData(Qt::UserRole, op.attribute("kernel"));
        ++m_iOperatorCount;
    }
    // Done before the list's signals are connected, so choosing the first row runs no slot. The
    // page stack agrees with it, because a QStackedWidget makes its first added page current.
    if (m_iOperatorCount > 0)
        m_pOperatorList->setCurrentRow(0);
    m_pOperatorList->setFixedHeight(18 * m_iOperatorCount + 18);
    // Each slot starts as null and stays null when its parameter gets no slider, so readers of the
    // table must test the pointer.
    m_pParameterSliders.assign(size_t(m_iOperatorCount), {});

    m_pPresetGroup = new QGroupBox(tr("HDR Presets"), this);
    m_pPresetGroup->setToolTip(helpForm(tr("tooltip HDRPreset Groupbox")));
    m_pPresetGroup->setFixedHeight(50);
    auto* presetLayout = new QVBoxLayout(m_pPresetGroup);
    presetLayout->setContentsMargins(4, 1, 4, 5);
    m_pPresetCombo = new QComboBox(m_pPresetGroup);
    // Entry i of the combo is later read as table row i + 1, for example entry 3 as row 4. This
    // holds as long as no row is left out before it, so rows whose operator may be missing have to
    // come last in the table.
    for (int row = 1; row < kHDRPresetRows; ++row)
        if (int(HDRPresetTable[row][0]) < m_iOperatorCount)
            m_pPresetCombo->addItem(QIcon(), tr(HDRPresetTexts[row]));
    m_pPresetCombo->setMaxVisibleItems(41);
    m_pPresetCombo->setMinimumWidth(245);
    // The connection follows below, so this only displays the entry; the sliders keep the defaults
    // from the description.
    m_pPresetCombo->setCurrentIndex(3);
    connect(m_pPresetCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &HDROperatorDockWidget::comboBoxIndexChanged);
    presetLayout->addWidget(m_pPresetCombo);
    contentLayout()->addWidget(m_pPresetGroup);
    contentLayout()->addWidget(m_pOperatorList);

    m_pSmoothingGroup = new QGroupBox(QString(), this);
    m_pSmoothingGroup->setFixedHeight(50);
    m_pSmoothingGroup->setToolTip(helpForm(tr("tooltip HDRSmoothing Groupbox")));
    auto* smoothingLayout = new QVBoxLayout(m_pSmoothingGroup);
    smoothingLayout->setContentsMargins(4, 1, 4, 5);
    m_pSmoothingCombo = new QComboBox(m_pSmoothingGroup);
    m_pSmoothingCombo->setMinimumWidth(245);
    smoothingLayout->addWidget(m_pSmoothingCombo);
    contentLayout()->addWidget(m_pSmoothingGroup);
    connect(m_pSmoothingCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &HDROperatorDockWidget::smoothingSelected);

    m_pParameterGroup = new QGroupBox(QString(), this);
    auto* groupLayout = new QVBoxLayout(m_pParameterGroup);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    m_pParameterPages = new QStackedWidget(m_pParameterGroup);
    groupLayout->addWidget(m_pParameterPages);
    contentLayout()->addWidget(m_pParameterGroup);

    // Qt calls slots in the order of connection, so the page of the new operator is already
    // showing when operatorSelected runs and emits its update.
    connect(m_pOperatorList, &QListWidget::currentRowChanged, m_pParameterPages, &QStackedWidget::setCurrentIndex);
    connect(m_pOperatorList, &QListWidget::currentRowChanged, this, &HDROperatorDockWidget::operatorSelected);
    connect(m_pOperatorList, &QListWidget::itemDoubleClicked, this, &HDROperatorDockWidget::itemDoubleClicked);
    connect(m_pOperatorList, &_QListWidgetWithContextMenu::itemContextResetClicked, this,
            &HDROperatorDockWidget::itemDoubleClicked);
    // Without mouse tracking itemEntered would come only while a button is held down, and the
    // tooltip would not follow the pointer.
    m_pOperatorList->setMouseTracking(true);
    connect(m_pOperatorList, &QListWidget::itemEntered, this, &HDROperatorDockWidget::listItemEntered);

    const QString pageSheet = WidgetHost::resolveStyleSheet(
        "QWidget { background-color: transparent; } QToolTip { background: qlineargradient(x1: 0, y1: 0, x2: 0, "
        "y2: 1, stop: 0 #STYLE_BACKGROUND+3, stop: 1 #STYLE_BACKGROUND+2); }");
    for (int row = 0; row < m_iOperatorCount; ++row) {
        auto* page = new QWidget(m_pParameterPages);
        page->setStyleSheet(pageSheet);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        m_pParameterPages->addWidget(page);

        std::vector<QDomElement> params;
        for (QDomElement p = operators[size_t(row)].firstChildElement("parameter"); !p.isNull();
             p = p.nextSiblingElement("parameter"))
            params.push_back(p);
        const int count = int(params.size());
        // Sliders appear by order, ties in document order; an order outside 0..count-1 gets none, and so does
        // a parameter beyond the ten slots of the block.
        for (int n = 0; n < count; ++n) {
            // The outer loop walks the display order and the inner one the slots. With three
            // parameters of orders 2, 0 and 1, the page shows slot 1, then slot 2, then slot 0.
            for (int pos = 0; pos < count && pos < kSlots; ++pos) {
                const QDomElement& p = params[size_t(pos)];
                if (p.attribute("order").toInt() != n)
                    continue;
                // A parameter skipped here still uses up its slot, so the ones after it keep their
                // place in the block and its own float stays 0.
                if (p.attribute("visible") != QLatin1String("1") || p.attribute("type") != QLatin1String("slider"))
                    continue;
                auto* slider = new HDRSlider(page, translated(p.attribute("name")), translated(p.attribute("low")),
                                             translated(p.attribute("high")), p.attribute("unit"),
                                             p.attribute("min").toInt(), p.attribute("max").toInt(), 5,
                                             p.attribute("grating").toInt(), false, translated(p.attribute("style")),
                                             false);
                // Stored under the document position, not the display order: presets, project keys
                // and the parameter block all address a parameter by this slot.
                m_pParameterSliders[size_t(row)][size_t(pos)] = slider;
                pageLayout->addWidget(slider);
                slider->setToolTip(helpForm(translated(p.attribute("tooltip"))));
                const float def = p.attribute("default").toFloat();
                // Value and default are set before the slider is connected, so filling the pages
                // emits no updates.
                slider->setRelativeValue(def);
                slider->setRelativeDefault(def);
                connect(slider, &HDRSlider::valueUpdated, this, &HDROperatorDockWidget::parameterSliderValueChanged);
            }
        }
    }
    if (m_iOperatorCount > 0)
        m_pParameterGroup->setTitle(m_pOperatorList->currentItem()->text());
    // The first fill of the smoothing combo; it needs the sliders, because it compares slot 4 of
    // the current row with the smoothing values.
    updateSmoothingCombo();
}

void HDROperatorDockWidget::getInfoText(QString& text) { text = tr("HDROperatorDockWidget orvane"); }

QString HDROperatorDockWidget::currentKernelName() const {
    const QListWidgetItem* item = m_pOperatorList ? m_pOperatorList->currentItem() : nullptr;
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void HDROperatorDockWidget::currentOperatorParameters(float* block) const {
    // Clearing the whole block first means that slots without a slider, and the early return
    // below, leave zeros instead of the caller's old contents.
    for (int i = 0; i < kBlockFloats; ++i)
        block[i] = 0.0f;
    const int row = m_pOperatorList ? m_pOperatorList->currentRow() : -1;
    if (row < 0 || row >= m_iOperatorCount)
        return;
    // A slot takes 256 floats and only its first is set, so the slider in slot 4 lands in
    // block[1024].
    for (int slot = 0; slot < kSlots; ++slot)
        if (HDRSlider* s = m_pParameterSliders[size_t(row)][size_t(slot)])
            block[slot * kSetsPerSlot] = s->relativeValue();
}

void HDROperatorDockWidget::resetOperatorSliders(int row) {
    if (row < 0 || row >= m_iOperatorCount)
        return;
    for (HDRSlider* s : m_pParameterSliders[size_t(row)]) {
        if (!s)
            continue;
        // Blocking keeps the reset from emitting once per slider; the caller decides whether one
        // update follows.
        const bool was = s->blockSignals(true);
        s->resetToDefault();
        s->blockSignals(was);
    }
}

// The row argument is ignored and the list asked instead. The method also runs when code moves the
// current row, as comboBoxIndexChanged, loadFromProject and resetAllOperators do.
void HDROperatorDockWidget::operatorSelected(int) {
    checkPreset();
    updateSmoothingCombo();
    if (QListWidgetItem* item = m_pOperatorList->currentItem())
        m_pParameterGroup->setTitle(item->text());
    emit operatorUpdated();
}

void HDROperatorDockWidget::parameterSliderValueChanged() {
    checkPreset();
    updateSmoothingCombo();
    emit operatorUpdated();
}

// Serves the double click and the reset entry of the context menu. It resets the row of the item
// passed in, while the preset check and the smoothing combo look at the current row.
void HDROperatorDockWidget::itemDoubleClicked(QListWidgetItem* item) {
    if (!item)
        return;
    resetOperatorSliders(m_pOperatorList->row(item));
    checkPreset();
    updateSmoothingCombo();
    emit operatorUpdated();
}

void HDROperatorDockWidget::listItemEntered(QListWidgetItem* item) {
    if (!item)
        return;
    // The list has a single tooltip, replaced as the pointer moves from item to item; its
    // translation key is "tooltip " followed by the kernel name.
    m_pOperatorList->setToolTip(helpForm(
        QCoreApplication::translate(kContext, ("tooltip " + item->data(Qt::UserRole).toString()).toUtf8().constData())));
}

namespace {

// The smoothing values "scharf", "normal", "weich" and "sehr weich" of an operator's list row.
const float* smoothingSet(int row) {
    static const float wide[4] = {0.0f, 0.25f, 0.5f, 0.75f};
    static const float merge[4] = {0.1f, 0.25f, 0.5f, 1.0f};
    static const float focus[4] = {0.25f, 0.35f, 0.5f, 1.0f};
    // The row numbers are positions in the filtered operator list: rows 1, 2 and 10 share one set,
    // rows from 13 on another, and the rest take the last. They must be adapted when the operators
    // in the description change.
    if (row == 1 || row == 2 || row == 10)
        return wide;
    if (row >= 13)
        return focus;
    return merge;
}

} // namespace

// Applies a preset: column 0 of its table row names the operator and columns 1 to 5 hold the
// values of slots 0 to 4. Slots 5 to 9 are left as they are.
void HDROperatorDockWidget::comboBoxIndexChanged(int index) {
    const int r = index + 1;
    if (r < 1 || r >= kHDRPresetRows)
        return;
    const int o = int(HDRPresetTable[r][0]);
    if (o < 0 || o >= m_iOperatorCount)
        return;
    for (int i = 0; i < 5; ++i)
        if (HDRSlider* s = m_pParameterSliders[size_t(o)][size_t(i)]) {
            const bool was = s->blockSignals(true);
            s->setRelativeValue(HDRPresetTable[r][i + 1]);
            s->blockSignals(was);
        }
    // Must come after the sliders are set. A row change runs operatorSelected at once, and its
    // checkPreset would find the old values and throw the combo back to entry 0.
    m_pOperatorList->setCurrentRow(o);
    updateSmoothingCombo();
    // Needed for a preset of the operator that is already current, where the list emits nothing.
    // When the row does change, operatorSelected has already emitted once.
    emit operatorUpdated();
}

void HDROperatorDockWidget::selectDefaultPreset() { m_pPresetCombo->setCurrentIndex(3); }

bool HDROperatorDockWidget::presetMismatch() const {
    const int r = m_pPresetCombo->currentIndex() + 1;
    if (r < 1 || r >= kHDRPresetRows)
        return true;
    const int o = int(HDRPresetTable[r][0]);
    if (o < 0 || o >= m_iOperatorCount || o != m_pOperatorList->currentRow())
        return true;
    // The comparison is exact, so the smallest step away from a table value ends the match. Slots
    // without a slider cannot mismatch.
    for (int i = 0; i < 5; ++i)
        if (const HDRSlider* s = m_pParameterSliders[size_t(o)][size_t(i)])
            if (!(s->relativeValue() == HDRPresetTable[r][i + 1]))
                return true;
    return false;
}

void HDROperatorDockWidget::checkPreset() {
    if (!presetMismatch())
        return;
    // Unblocked, the change to entry 0 would run comboBoxIndexChanged and overwrite the very
    // sliders that have just been moved.
    const bool was = m_pPresetCombo->blockSignals(true);
    m_pPresetCombo->setCurrentIndex(0);
    m_pPresetCombo->blockSignals(was);
}

void HDROperatorDockWidget::updateSmoothingCombo() {
    const int row = m_pOperatorList->currentRow();
    if (QListWidgetItem* item = m_pOperatorList->currentItem())
        m_pSmoothingGroup->setTitle(item->text() + " " + tr("Glättung"));
    // Selecting an entry during the refill would otherwise run smoothingSelected, which rounds the
    // slider to that entry's value and detaches the preset.
    const bool was = m_pSmoothingCombo->blockSignals(true);
    m_pSmoothingCombo->clear();
    m_pSmoothingCombo->addItem(tr("individuell"), -1.0f);
    // Row 0 is offered no smoothing values, so its combo holds just the "individuell" entry and is
    // disabled, as it is when no operator is current.
    if (row <= 0 || row >= m_iOperatorCount) {
        m_pSmoothingCombo->setEnabled(false);
    } else {
        m_pSmoothingCombo->setEnabled(true);
        const float* set = smoothingSet(row);
        const QString names[4] = {tr("scharf"), tr("normal"), tr("weich"), tr("sehr weich")};
        for (int i = 0; i < 4; ++i)
            m_pSmoothingCombo->addItem(names[i], set[i]);
        if (const HDRSlider* s = m_pParameterSliders[size_t(row)][4]) {
            const float r = s->relativeValue();
            // On row 1, a smoothing of 0.255 differs from 0.25 by 0.005 and selects "normal",
            // entry 2. The values within a set lie at least 0.1 apart, so at most one can match;
            // without a match "individuell" stays selected.
            for (int i = 0; i < 4; ++i)
                if (std::fabs(set[i] - r) < 0.01f) {
                    m_pSmoothingCombo->setCurrentIndex(i + 1);
                    break;
                }
        }
    }
    m_pSmoothingCombo->blockSignals(was);
}

// Entry 0 carries no usable smoothing, only the placeholder -1, and is ignored together with an
// empty selection.
void HDROperatorDockWidget::smoothingSelected(int index) {
    if (index <= 0)
        return;
    const int row = m_pOperatorList->currentRow();
    if (row < 0 || row >= m_iOperatorCount)
        return;
    if (HDRSlider* s = m_pParameterSliders[size_t(row)][4]) {
        // If the slider signalled here, parameterSliderValueChanged would refill this combo while
        // it is still reporting its selection, and a second update would go out.
        const bool was = s->blockSignals(true);
        s->setRelativeValue(m_pSmoothingCombo->itemData(index).toFloat());
        s->blockSignals(was);
    }
    // The preset is detached without asking presetMismatch, so picking a smoothing value counts as
    // a change by hand even if the preset had the same one.
    const bool was = m_pPresetCombo->blockSignals(true);
    m_pPresetCombo->setCurrentIndex(0);
    m_pPresetCombo->blockSignals(was);
    emit operatorUpdated();
}

namespace {

QString parameterKey(int row, int slot) {
    // Row 2, slot 4 gives "OperatorDock/Operator0002/Parameter0004". Saved projects are read back
    // through these keys, so the format must stay as it is.
    return QString::asprintf("OperatorDock/Operator%04i/Parameter%04i", row, slot);
}

// A stored on/off value: true, or a non-zero number; anything unreadable is off.
bool storedFlag(const QVariant& v) {
    // A value still held in memory keeps its bool type, while one read from an INI file arrives as
    // text. " TRUE " and "1" count as on, "0.0" and an empty text as off.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString text = v.toString().trimmed();
    if (text.compare("true", Qt::CaseInsensitive) == 0)
        return true;
    bool number = false;
    const double d = text.toDouble(&number);
    return number && d != 0.0;
}

} // namespace

bool HDROperatorDockWidget::saveToProject(QSettings* settings, const FolderHandle&) {
    settings->setValue("OperatorDock/Preset", QVariant(int(m_pPresetCombo->currentIndex())));
    settings->setValue("OperatorDock/Operator", QVariant(int(m_pOperatorList->currentRow())));
    for (int row = 0; row < m_iOperatorCount; ++row)
        for (int slot = 0; slot < kSlots; ++slot)
            if (const HDRSlider* s = m_pParameterSliders[size_t(row)][size_t(slot)])
                settings->setValue(parameterKey(row, slot), QVariant(float(s->relativeValue())));
    settings->setValue("OperatorDock/Sigmoid", QVariant(float(m_pDynamicSlider->relativeValue())));
    settings->setValue("OperatorDock/DepthSmooth", QVariant(float(m_pDepthSmoothSlider->relativeValue())));
    settings->setValue("OperatorDock/DepthInverted", QVariant(bool(m_pDepthInvertButton->isChecked())));
    // QSettings remembers the first error it met, so a failure from before this call also makes
    // the result false.
    return settings->status() == QSettings::NoError;
}

void HDROperatorDockWidget::loadFromProject(QSettings* settings, const FolderHandle&) {
    // This silences the dock's own signals only. Its slots still run, so the row change below
    // updates title and combos, but no operatorUpdated reaches the outside during loading.
    const bool was = blockSignals(true);
    for (int row = 0; row < m_iOperatorCount; ++row)
        for (int slot = 0; slot < kSlots; ++slot)
            if (HDRSlider* s = m_pParameterSliders[size_t(row)][size_t(slot)]) {
                const bool sliderWas = s->blockSignals(true);
                // A missing key loads as 0 here, whereas the values handled by the restore lambda
                // below fall back to the slider's default.
                s->setRelativeValue(settings->value(parameterKey(row, slot), 0.0f).toFloat());
                s->blockSignals(sliderWas);
            }
    // A stored row outside the list keeps the current one.
    const int row = settings->value("OperatorDock/Operator", 0).toInt();
    if (row >= 0 && row < m_iOperatorCount)
        m_pOperatorList->setCurrentRow(row);
    // Applying the stored preset here would overwrite the stored operator and sliders (entry 0 also marks a
    // dock that no longer follows a preset), so the index is only shown.
    const int preset = settings->value("OperatorDock/Preset", 0).toInt();
    const bool comboWas = m_pPresetCombo->blockSignals(true);
    // Has to follow the row change, whose checkPreset may set entry 0. A stored index outside the
    // combo selects nothing.
    m_pPresetCombo->setCurrentIndex(preset >= 0 && preset < m_pPresetCombo->count() ? preset : -1);
    m_pPresetCombo->blockSignals(comboWas);
    // The list emits nothing when the stored row is already current, so the new smoothing value
    // has to be shown by this explicit call.
    updateSmoothingCombo();

    auto restore = [settings](HDRSlider* slider, const char* key) {
        const bool sliderWas = slider->blockSignals(true);
        if (settings->contains(key))
            slider->setRelativeValue(settings->value(key).toFloat());
        else
            slider->resetToDefault();
        slider->blockSignals(sliderWas);
    };
    restore(m_pDynamicSlider, "OperatorDock/Sigmoid");
    // The slider was restored with its signals blocked, so its slot did not redraw the curve.
    drawSigmoidCurve();
    restore(m_pDepthSmoothSlider, "OperatorDock/DepthSmooth");
    const bool boxWas = m_pDepthInvertButton->blockSignals(true);
    m_pDepthInvertButton->setChecked(storedFlag(settings->value("OperatorDock/DepthInverted", false)));
    m_pDepthInvertButton->blockSignals(boxWas);
    // Puts back the earlier state instead of plain false, so a caller that had blocked the dock
    // finds it still blocked.
    blockSignals(was);
}

// --- the "HDR-Dynamik" and "Tiefenkarte" groups -----------------------------------------------------------

void HDROperatorDockWidget::buildDynamicGroup() {
    m_pDynamicGroup = new QGroupBox(tr("HDR-Dynamik"), this);
    auto* layout = new QVBoxLayout(m_pDynamicGroup);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_pDynamicSlider = new HDRSlider(this, tr("Kompression"), tr("-"), tr("+"), "%", -100, 100, 10, 1, false, " ",
                                     false);
    m_pDynamicSlider->setToolTip(helpForm(tr("HDR Dynamik Slider Tooltip")));
    m_pDynamicSlider->setRelativeValue(0.5f);
    m_pDynamicSlider->setRelativeDefault(0.5f);
    layout->addWidget(m_pDynamicSlider);

    auto* buttons = new QHBoxLayout();
    auto makeButton = [this](const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, m_pDynamicGroup);
        b->setFixedSize(70, 20);
        b->setToolTip(helpForm(tip));
        return b;
    };
    m_pSigmoidDarkButton = makeButton(tr("Hochkontrast"), tr("Tooltip Sigmoid Hochkontrast Button"));
    m_pSigmoidOptimalButton = makeButton(tr("Optimal"), tr("Tooltip Sigmoid Optimal Button"));
    m_pSigmoidBrightButton = makeButton(tr("Komprimiert"), tr("Tooltip Sigmoid Komprimiert Button"));
    buttons->addWidget(m_pSigmoidDarkButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
    buttons->addWidget(m_pSigmoidOptimalButton, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    buttons->addWidget(m_pSigmoidBrightButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(buttons);

    m_pSigmoidLabel = new QLabel(m_pDynamicGroup);
    // The same 236 x 150 pixels that drawSigmoidCurve renders; change both together, or the curve
    // is cut off or leaves a margin.
    m_pSigmoidLabel->setFixedSize(236, 150);
    m_pSigmoidLabel->setToolTip(helpForm(tr("tooltip HDR Dynamik Label Tooltip")));
    layout->addWidget(m_pSigmoidLabel);

    m_pDynamicRangeLabel = new QLabel(m_pDynamicGroup);
    m_pDynamicRangeLabel->setFixedSize(236, 20);
    m_pDynamicRangeLabel->setToolTip(helpForm(tr("tooltip HDR Dynamik anzeige")));
    layout->addWidget(m_pDynamicRangeLabel);
    contentLayout()->addWidget(m_pDynamicGroup);

    connect(m_pDynamicSlider, &HDRSlider::valueUpdated, this, &HDROperatorDockWidget::sigmoidSliderValueChanged);
    connect(m_pSigmoidDarkButton, &QPushButton::clicked, this, &HDROperatorDockWidget::sigmoidDarkButtonClicked);
    connect(m_pSigmoidOptimalButton, &QPushButton::clicked, this,
            &HDROperatorDockWidget::sigmoidOptimalButtonClicked);
    connect(m_pSigmoidBrightButton, &QPushButton::clicked, this, &HDROperatorDockWidget::sigmoidBrightButtonClicked);
    // Draws the first curve, since the start value was set before the slider was connected. Slider
    // and label must both exist by now.
    drawSigmoidCurve();
}

void HDROperatorDockWidget::buildDepthMapGroup() {
    m_pDepthMapGroup = new QGroupBox(tr("Tiefenkarte"), this);
    auto* layout = new QVBoxLayout(m_pDepthMapGroup);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_pDepthInvertButton = new QCheckBox(tr("Tiefenkarte invertieren"), m_pDepthMapGroup);
    m_pDepthInvertButton->setToolTip(tr("tooltip Tiefenkarte invertieren checkbox"));
    m_pDepthInvertButton->setFixedHeight(24);
    m_pDepthInvertButton->setChecked(false);
    layout->addWidget(m_pDepthInvertButton);

    m_pDepthSmoothSlider = new HDRSlider(this, tr("Depthmap Glättung"), tr("-"), tr("+"), "%", 0, 100, 10, 1, false,
                                         " ", false);
    m_pDepthSmoothSlider->setToolTip(tr("Tooltip Depthmap Smooth Slider"));
    m_pDepthSmoothSlider->setRelativeValue(0.5f);
    m_pDepthSmoothSlider->setRelativeDefault(0.5f);
    layout->addWidget(m_pDepthSmoothSlider);

    m_pDepthSaveButton = new QPushButton(QIcon::fromTheme("TiefenkarteSpeichern"), tr("Tiefenkarte speichern"),
                                         m_pDepthMapGroup);
    m_pDepthSaveButton->setToolTip(tr("tooltip Tiefenkarte speichern button"));
    m_pDepthSaveButton->setFixedHeight(30);
    layout->addWidget(m_pDepthSaveButton);
    contentLayout()->addWidget(m_pDepthMapGroup);

    connect(m_pDepthSmoothSlider, &HDRSlider::valueUpdated, this,
            &HDROperatorDockWidget::depthmapSmoothSliderValueChanged);
    // Connected to clicked, which follows user action and not setChecked, so setting the box from
    // code asks for no new merge.
    connect(m_pDepthInvertButton, &QCheckBox::clicked, this, &HDROperatorDockWidget::depthmapInvertButtonClicked);
    connect(m_pDepthSaveButton, &QPushButton::clicked, this, &HDROperatorDockWidget::depthmapSaveButtonClicked);
}

void HDROperatorDockWidget::resetAllOperators() {
    for (int row = 0; row < m_iOperatorCount; ++row)
        resetOperatorSliders(row);
    // An update goes out only by way of operatorSelected, that is when this changes the current
    // row; the slider resets around it are silent.
    if (m_iOperatorCount > 0)
        m_pOperatorList->setCurrentRow(m_iOperatorCount > 1 ? 1 : 0);
    const bool was = m_pDynamicSlider->blockSignals(true);
    m_pDynamicSlider->resetToDefault();
    m_pDynamicSlider->blockSignals(was);
    drawSigmoidCurve();
}

void HDROperatorDockWidget::updateDynamicRangeLabel() {
    // The services object is used without a null check, here and in the other methods that fetch
    // it, so it has to exist before they are called.
    IMainWindowServices* services = IMainWindowServices::current();
    const CExposureSeries* series = services->series();
    if (!series)
        return;
    const CApplicationSettings* settings = CApplicationSettings::instance();
    if (settings && settings->previewMode && services->previewModeButtonVisible()) {
        m_pDynamicRangeLabel->setText(tr("Dynamik: nur im Vollbild-Modus"));
        return;
    }
    // The 1 added to the range keeps the logarithm at 0 for a range of 0. A range of 1023 gives
    // log2(1024) and reads "Dynamik: 1023:1 (10.00 EV)".
    const double x = series->m_fDynamicRange;
    m_pDynamicRangeLabel->setText(tr("Dynamik:") + QString::asprintf(" %.0lf:1 ", x) + "(" +
                                  QString::asprintf("%5.2f", double(MP_Log2(float(x + 1.0)))) + " EV)");
}

void HDROperatorDockWidget::drawSigmoidCurve() {
    constexpr int w = 236;
    constexpr int h = 150;
    // The trailing parentheses zero the buffer, and a zero ARGB32 pixel is transparent, so
    // whatever the curve leaves undrawn lets the dock's background through.
    std::unique_ptr<uint32_t[]> pixels(new uint32_t[size_t(w) * h]());
    MP_UI_DrawContrastCurve(pixels.get(), w, h, w, m_pDynamicSlider->relativeValue());
    // QImage only wraps this memory and does not copy it, so the buffer has to outlive the image;
    // its line length is given in bytes, 236 * 4 = 944.
    QImage image(reinterpret_cast<const uchar*>(pixels.get()), w, h, w * 4, QImage::Format_ARGB32);
    CPixmapRequest request(&image);
    m_pSigmoidLabel->setPixmap(request.pixmap);
}

void HDROperatorDockWidget::sigmoidSliderValueChanged() {
    drawSigmoidCurve();
    emit operatorUpdatedForced();
}

void HDROperatorDockWidget::fitSigmoid(float exponent) {
    IMainWindowServices* services = IMainWindowServices::current();
    float previous = -1.0f;
    // Kompression influences the result being measured, hence the repetition. It relies on the
    // receivers of operatorUpdatedForced having renewed the series buffer when the emit returns;
    // if the buffer is unchanged, the second pass reads the same mean and stops.
    for (int pass = 0; pass < 10; ++pass) {
        int width = 0;
        int height = 0;
        const quint16* pixels = services->currentSeriesBuffer(&width, &height);
        // Without a result there is nothing to measure: a mean of 0 asks for the brightest setting.
        const float mean = pixels && width > 0 && height > 0
                               ? MP_GetAverageLuminanceF(float(width), float(height), pixels)
                               : 0.0f;
        const bool was = m_pDynamicSlider->blockSignals(true);
        // The mean has to lie between 0 and 1, since a negative base with a fractional exponent
        // gives NaN.
        m_pDynamicSlider->setRelativeValue(std::pow(1.0f - mean, exponent));
        m_pDynamicSlider->blockSignals(was);
        drawSigmoidCurve();
        emit operatorUpdatedForced();
        // The start value -1 is at least 1 away from any mean, so the first pass never ends the
        // loop. Means of 0.40, 0.46 and 0.455 stop it in the third pass, after the setting for
        // 0.455 has been applied.
        if (std::fabs(previous - mean) <= 0.01f)
            break;
        previous = mean;
    }
}

void HDROperatorDockWidget::fitWithStatistic(const char* key, float exponent) {
    if (HDRStatistic* stats = IMainWindowServices::current()->statistic())
        stats->add(QString::fromLatin1(key), 1);
    fitSigmoid(exponent);
}

// The larger the exponent, the lower the Kompression for the same picture: a mean of 0.5 gives
// about 0.016 with 6, 0.22 with 2.2 and 0.71 with 0.5.
void HDROperatorDockWidget::sigmoidDarkButtonClicked() { fitWithStatistic("m_iHDRDynamicHighUsed", 6.0f); }
void HDROperatorDockWidget::sigmoidOptimalButtonClicked() { fitWithStatistic("m_iHDRDynamicOptimalUsed", 2.2f); }
void HDROperatorDockWidget::sigmoidBrightButtonClicked() { fitWithStatistic("m_iHDRDynamicCompressedUsed", 0.5f); }

// The depth-map settings, like Kompression, are not part of the block that
// currentOperatorParameters fills, so a receiver of this signal has to obtain them separately.
void HDROperatorDockWidget::depthmapSmoothSliderValueChanged() { emit operatorUpdatedForced(); }
void HDROperatorDockWidget::depthmapInvertButtonClicked() { emit operatorUpdatedForced(); }
void HDROperatorDockWidget::depthmapSaveButtonClicked() { IMainWindowServices::current()->saveDepthMap(); }
