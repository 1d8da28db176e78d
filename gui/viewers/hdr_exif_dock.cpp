/*
 * Shows a picture's metadata tables in a column of folding sections and opens the position of the
 * series' master picture on a web map. setExposure copies titles and tables, keyed from 1, into
 * the dock and fills the sections, whose arrays count from 0. resizeContent then derives fixed
 * heights from the table rows and sets the maximum width, and fitFloatingSize widens a floating
 * dock within that maximum, so this order must be kept. Folding a section and showing the dock run
 * resizeContent again. Whether the no-data label is hidden serves as the state that the size
 * calculations read.
 */
#include "gui/viewers/hdr_exif_dock.h"

#include "gui/widgets/hdr_collapsible.h"
#include "gui/widgets/safe_links.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#ifndef OK_MAP_HOST
// A bare host name, since GpsMapUrl adds scheme and path itself. It must stay a string literal for
// QStringLiteral; a build may define its own.
#define OK_MAP_HOST "www.example.org"
#endif

namespace {

QString toolTipText(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

// Accepts one reference letter and plain decimal degrees: "N48.137" and "E11" pass, while
// "48.137", "N-48" and "N48." do not. GpsMapUrl relies on this to keep other text out of the
// query.
bool isPositionText(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[NSEW][0-9]+(\\.[0-9]+)?$"));
    return form.match(text).hasMatch();
}

// The section titles the picture's metadata carries (the image library's model names), in the chosen language.
const char* const kSectionTitles[] = {
    QT_TRANSLATE_NOOP("HDRExifDockwidget", "Comments"),
    QT_TRANSLATE_NOOP("HDRExifDockwidget", "Exif - main info"),
    QT_TRANSLATE_NOOP("HDRExifDockwidget", "Exif - advanced info"),
    QT_TRANSLATE_NOOP("HDRExifDockwidget", "Exif GPS"),
    QT_TRANSLATE_NOOP("HDRExifDockwidget", "Exif interoperability"),
    QT_TRANSLATE_NOOP("HDRExifDockwidget", "IPTC/NAA"),
    QT_TRANSLATE_NOOP("HDRExifDockwidget", "GEOTIFF"),
};

// Looks for an exact match among the known titles first, then for the maker note suffix; anything
// else comes back unchanged and untranslated.
QString shownTitle(const QString& title) {
    for (const char* known : kSectionTitles)
        if (title == QLatin1String(known))
            return QCoreApplication::translate("HDRExifDockwidget", known);
    // The makernote is titled by the camera's make.
    const QString makernote = QStringLiteral(" Makernote");
    // "Abc Makernote" puts "Abc" into the translated pattern. If nothing precedes the suffix, the
    // make is empty and trimmed() removes the blank left in front.
    if (title.endsWith(makernote))
        return QCoreApplication::translate("HDRExifDockwidget", "%1 Makernote")
            .arg(title.left(title.size() - makernote.size()))
            .trimmed();
    return title;
}

} // namespace

QUrl GpsMapUrl(const QString& latitude, const QString& longitude) {
    // Both texts must pass, or the result is an empty address, which gpsButtonClicked takes as
    // having no position.
    if (!isPositionText(latitude) || !isPositionText(longitude))
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral(OK_MAP_HOST));
    url.setPath(QStringLiteral("/maps"));
    QUrlQuery query;
    // N48.1 and E11.5 give the query value "N48.1,E11.5".
    query.addQueryItem(QStringLiteral("q"), latitude + "," + longitude);
    url.setQuery(query);
    return url;
}

HDRExifDockwidget::HDRExifDockwidget(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : HDRDockWidget(title, parent, flags) {
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    setMinimumSize(282, 282);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    QVBoxLayout* layout = contentLayout();
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Said instead of an empty area when the picture carries no metadata the dock shows.
    m_pNoDataLabel = new QLabel(tr("Keine Exif-Daten"), innerWidget());
    m_pNoDataLabel->setObjectName(QStringLiteral("exif_no_data"));
    m_pNoDataLabel->setContentsMargins(8, 8, 8, 8);
    m_pNoDataLabel->hide();
    layout->addWidget(m_pNoDataLabel);
    for (int i = 0; i < kSections; ++i) {
        auto* section = new HDRCollapsible(innerWidget());
        section->setStyleSheet(QStringLiteral("padding-top: 0px;"));
        layout->addWidget(section);
        auto* browser = new QTextBrowser(section);
        browser->setStyleSheet(QStringLiteral("padding-top: 6px;"));
        // The tables come from the file: a link in them is shown, never followed.
        browser->setOpenLinks(false);
        browser->setOpenExternalLinks(false);
        section->addWidget(browser, true, true);
        section->setExpanded(i < 2);
        // Connected after the initial setExpanded, so only later folding leads to a new layout.
        connect(section, &HDRCollapsible::collapse, this, &HDRExifDockwidget::resizeContent);
        m_sections[size_t(i)] = section;
        m_browsers[size_t(i)] = browser;
    }
    auto* spacer = new QLabel(innerWidget());
    spacer->setFixedHeight(10);
    layout->addWidget(spacer);

    m_pGpsButton = new QPushButton(tr("GPS-Position auf Karte öffnen"), innerWidget());
    m_pGpsButton->setToolTip(toolTipText(tr("tooltip GPS-Position auf Karte öffnen")));
    m_pGpsButton->setFixedHeight(30);
    layout->addWidget(m_pGpsButton);
    connect(m_pGpsButton, &QPushButton::clicked, this, &HDRExifDockwidget::gpsButtonClicked);

    expandDefaultSections();
}

HDRExifDockwidget::~HDRExifDockwidget() = default;

void HDRExifDockwidget::expandDefaultSections() {
    for (int i = 0; i < kSections; ++i) {
        HDRCollapsible* section = m_sections[size_t(i)];
        // Signals are held back so that collapse does not reach resizeContent for each section;
        // the previous blocking state is restored afterwards. A caller that needs new heights must
        // call resizeContent itself.
        const bool blocked = section->blockSignals(true);
        section->setExpanded(i < 2);
        section->blockSignals(blocked);
    }
}

void HDRExifDockwidget::setExposure(CExposure* exposure) {
    if (!exposure)
        return;
    setWindowTitle(title() + ": " + exposure->FileName());
    const CExposure::MetadataMaps maps = exposure->Metadata();
    m_titles = maps.titles;
    m_tables = maps.tables;
    m_bHasMetadata = true;
    int shown = 0;
    // The maps use keys 1 to 8 and the arrays indices 0 to 7, hence k - 1. A group without a title
    // is hidden and does not count as shown, even if a table exists for it.
    for (int k = 1; k <= kSections; ++k) {
        HDRCollapsible* section = m_sections[size_t(k - 1)];
        if (!m_titles.contains(k)) {
            section->hide();
            continue;
        }
        section->setTitle(shownTitle(m_titles.value(k)));
        m_browsers[size_t(k - 1)]->setHtml(m_tables.value(k));
        section->show();
        ++shown;
    }
    m_pNoDataLabel->setVisible(shown == 0);
    // While the dock is hidden its sections do not count as visible, so the heights found here are
    // provisional; showEvent calculates them again.
    resizeContent();
    fitFloatingSize();
}

// Asks for the label's own hidden flag, not isVisible(), so the answer also holds while the dock
// itself is not on screen.
bool HDRExifDockwidget::showsNoData() const { return !m_pNoDataLabel->isHidden(); }

void HDRExifDockwidget::fitFloatingSize() {
    if (!isFloating() || !isVisible())
        return;
    // Floating, the dock is as wide as its tables (both columns in view), within its screen's free area.
    const QScreen* screen = this->screen();
    const int room = screen ? screen->availableGeometry().width() : QWIDGETSIZE_MAX;
    // The inner max keeps the upper bound from falling below the minimum width, for instance on a
    // very narrow screen; std::clamp is undefined when its bounds are reversed.
    resize(std::clamp(contentWidth(), minimumWidth(), std::max(minimumWidth(), std::min(maximumWidth(), room))),
           height());
}

// With an inner width of 600, a frame of 1 and a scroll bar of 16 this gives 600 + 2 + 16 + 2 =
// 620.
int HDRExifDockwidget::contentWidth() const {
    if (!m_pNoDataLabel->isHidden())
        return 282;
    // The tables, the scroll area's frame and its vertical scroll bar, which long tables bring.
    return innerWidget()->width() + 2 * scrollArea()->frameWidth() +
           scrollArea()->verticalScrollBar()->sizeHint().width() + 2;
}

void HDRExifDockwidget::resizeContent() {
    if (!m_bHasMetadata)
        return;
    int sum = 0;
    for (int k = 1; k <= kSections; ++k) {
        HDRCollapsible* section = m_sections[size_t(k - 1)];
        if (!section->isVisible())
            continue;
        int height = 50;
        if (section->isExpanded()) {
            // The height is estimated from the literal "<tr>" tags, in either case; a row tag with
            // attributes would not be counted. 20 rows give 15 * 21 + 50 = 365, a folded section
            // 50.
            const int rows = int(m_tables.value(k).count(QStringLiteral("<tr>"), Qt::CaseInsensitive));
            height = 15 * (rows + 1) + 50;
        }
        section->setFixedHeight(height);
        section->setFixedWidth(580);
        sum += height;
    }
    const bool noData = !m_pNoDataLabel->isHidden();
    // Without metadata the dock keeps its narrow form, the note in view.
    innerWidget()->setFixedWidth(noData ? 282 - 10 : m_sections[0]->width() + 20);
    innerWidget()->setFixedHeight(noData ? std::max(50, m_pNoDataLabel->sizeHint().height() + 20) : sum + 50);
    // Room for the tables beside the scroll bar as well.
    setMaximumWidth(std::max(innerWidget()->width() + 20, contentWidth()));
}

void HDRExifDockwidget::showEvent(QShowEvent* event) {
    m_pGpsButton->hide();
    QDockWidget::showEvent(event);
    resizeContent();
    if (!isVisible())
        return;
    // Follows resizeContent because both branches replace the maximum width set there: floating
    // allows the full content width, docked pins the dock to 282.
    if (isFloating()) {
        setMinimumWidth(282);
        setMaximumWidth(std::max(282, std::max(contentWidth(), innerWidget()->width() + 20)));
        fitFloatingSize();
    } else {
        setFixedWidth(282);
    }
}

void HDRExifDockwidget::closeEvent(QCloseEvent* event) {
    // Sent before the base class handles the event, so direct receivers still find the dock open.
    emit closeClicked();
    QDockWidget::closeEvent(event);
}

// The position is read from the current series' master picture at the moment of the click, not
// from the tables the dock has stored.
void HDRExifDockwidget::gpsButtonClicked() {
    const CExposureSeries* series = CExposureSeries::current();
    const CExposure* master = series ? series->m_pMaster : nullptr;
    if (!master)
        return;
    const QString latitude = master->GpsLatitude();
    const QString longitude = master->GpsLongitude();
    const QUrl url = GpsMapUrl(latitude, longitude);
    if (url.isEmpty()) {
        std::printf("GPS position not opened: no valid position\n");
        // Flushed at once, because output to a pipe or file would otherwise stay in the buffer.
        std::fflush(stdout);
        return;
    }
    OpenWebLink(url);
}
