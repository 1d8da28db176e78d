#include "gui/operators/HDROperatorDockWidget.h"

#include "gui/operators/operator_lists.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/widget_host.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QGroupBox>
#include <QListWidgetItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdio>

HDROperatorDockWidget* g_pHDROperatorDock = nullptr;

namespace {

const char* const kContext = "HDROperators.xml";

QString helpForm(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

QString translated(const QString& key) { return QCoreApplication::translate(kContext, key.toUtf8().constData()); }

// An operator is offered when it is marked visible with exactly "1" and its version (0 when it is not a
// number) is at most 300.
bool offered(const QDomElement& op) {
    return op.attribute("visible") == QLatin1String("1") && op.attribute("version").toInt() <= 300;
}

} // namespace

HDROperatorDockWidget::HDROperatorDockWidget(const QString& title, QWidget* parent, Qt::WindowFlags flags,
                                             const QString& descriptionPath)
    : HDRDockWidget(title, parent, flags) {
    QVBoxLayout* layout = contentLayout();
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setSpacing(5);
    layout->setContentsMargins(9, 11, 7, 11);

    buildFromDescription(descriptionPath);

    if (parent) {
        connect(this, SIGNAL(operatorUpdated()), parent, SLOT(operatorUpdated()));
        connect(this, SIGNAL(operatorUpdatedForced()), parent, SLOT(operatorUpdatedForced()));
    }
    m_pOperatorList->hide();
    m_pParameterGroup->hide();
    setFixedHeight(90);
    g_pHDROperatorDock = this;
    innerWidget()->adjustSize();
}

HDROperatorDockWidget::~HDROperatorDockWidget() {
    if (g_pHDROperatorDock == this)
        g_pHDROperatorDock = nullptr;
}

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
            doc = QDomDocument();
        }
    } else {
        std::printf("ERROR in HDROperators.xml: %s at line 0 column 0\n", file.errorString().toUtf8().constData());
        std::fflush(stdout);
    }

    std::vector<QDomElement> operators;
    for (QDomElement op = doc.documentElement().firstChildElement("operator"); !op.isNull();
         op = op.nextSiblingElement("operator"))
        if (offered(op))
            operators.push_back(op);

    m_pOperatorList = new _QListWidgetWithContextMenu(this);
    for (const QDomElement& op : operators) {
        auto* item = new QListWidgetItem(translated(op.attribute("name")), m_pOperatorList);
        item->setData(Qt::UserRole, op.attribute("kernel"));
        ++m_iOperatorCount;
    }
    if (m_iOperatorCount > 0)
        m_pOperatorList->setCurrentRow(0);
    m_pOperatorList->setFixedHeight(18 * m_iOperatorCount + 18);
    m_pParameterSliders.assign(size_t(m_iOperatorCount), {});

    contentLayout()->addWidget(m_pOperatorList);

    m_pParameterGroup = new QGroupBox(QString(), this);
    auto* groupLayout = new QVBoxLayout(m_pParameterGroup);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    m_pParameterPages = new QStackedWidget(m_pParameterGroup);
    groupLayout->addWidget(m_pParameterPages);
    contentLayout()->addWidget(m_pParameterGroup);

    connect(m_pOperatorList, &QListWidget::currentRowChanged, m_pParameterPages, &QStackedWidget::setCurrentIndex);
    connect(m_pOperatorList, &QListWidget::currentRowChanged, this, &HDROperatorDockWidget::operatorSelected);
    connect(m_pOperatorList, &QListWidget::itemDoubleClicked, this, &HDROperatorDockWidget::itemDoubleClicked);
    connect(m_pOperatorList, &_QListWidgetWithContextMenu::itemContextResetClicked, this,
            &HDROperatorDockWidget::itemDoubleClicked);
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
            for (int pos = 0; pos < count && pos < kSlots; ++pos) {
                const QDomElement& p = params[size_t(pos)];
                if (p.attribute("order").toInt() != n)
                    continue;
                if (p.attribute("visible") != QLatin1String("1") || p.attribute("type") != QLatin1String("slider"))
                    continue;
                auto* slider = new HDRSlider(page, translated(p.attribute("name")), translated(p.attribute("low")),
                                             translated(p.attribute("high")), p.attribute("unit"),
                                             p.attribute("min").toInt(), p.attribute("max").toInt(), 5,
                                             p.attribute("grating").toInt(), false, translated(p.attribute("style")),
                                             false);
                m_pParameterSliders[size_t(row)][size_t(pos)] = slider;
                pageLayout->addWidget(slider);
                slider->setToolTip(helpForm(translated(p.attribute("tooltip"))));
                const float def = p.attribute("default").toFloat();
                slider->setRelativeValue(def);
                slider->setRelativeDefault(def);
                connect(slider, &HDRSlider::valueUpdated, this, &HDROperatorDockWidget::parameterSliderValueChanged);
            }
        }
    }
    if (m_iOperatorCount > 0)
        m_pParameterGroup->setTitle(m_pOperatorList->currentItem()->text());
}

void HDROperatorDockWidget::getInfoText(QString& text) { text = tr("HDROperatorDockWidget orvane"); }

QString HDROperatorDockWidget::currentKernelName() const {
    const QListWidgetItem* item = m_pOperatorList ? m_pOperatorList->currentItem() : nullptr;
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void HDROperatorDockWidget::currentOperatorParameters(float* block) const {
    for (int i = 0; i < kBlockFloats; ++i)
        block[i] = 0.0f;
    const int row = m_pOperatorList ? m_pOperatorList->currentRow() : -1;
    if (row < 0 || row >= m_iOperatorCount)
        return;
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
        const bool was = s->blockSignals(true);
        s->resetToDefault();
        s->blockSignals(was);
    }
}

void HDROperatorDockWidget::operatorSelected(int) {
    if (QListWidgetItem* item = m_pOperatorList->currentItem())
        m_pParameterGroup->setTitle(item->text());
    emit operatorUpdated();
}

void HDROperatorDockWidget::parameterSliderValueChanged() { emit operatorUpdated(); }

void HDROperatorDockWidget::itemDoubleClicked(QListWidgetItem* item) {
    if (!item)
        return;
    resetOperatorSliders(m_pOperatorList->row(item));
    emit operatorUpdated();
}

void HDROperatorDockWidget::listItemEntered(QListWidgetItem* item) {
    if (!item)
        return;
    m_pOperatorList->setToolTip(helpForm(
        QCoreApplication::translate(kContext, ("tooltip " + item->data(Qt::UserRole).toString()).toUtf8().constData())));
}
