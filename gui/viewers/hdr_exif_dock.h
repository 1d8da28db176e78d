// The metadata dock: up to eight folding sections, one for each metadata group of the shown picture (Exif
// main and advanced information, GPS, maker note, interoperability, IPTC, XMP, GeoTIFF), each holding the
// group's HTML table as the picture model made it. The dock keeps its own copy of the titles and tables, so
// it stays valid after the picture is gone.
#pragma once

#include "gui/widgets/hdr_dialogs.h"

#include <QMap>
#include <QUrl>

#include <array>

class CExposure;
class HDRCollapsible;
class QLabel;
class QPushButton;
class QTextBrowser;

// The map address of a position given as the reference letter (N, S, E or W) followed by decimal degrees
// (digits, optionally a point and more digits); an empty address when either text is not of that form.
QUrl GpsMapUrl(const QString& latitude, const QString& longitude);

class HDRExifDockwidget : public HDRDockWidget {
    Q_OBJECT
public:
    static constexpr int kSections = 8;

    HDRExifDockwidget(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~HDRExifDockwidget() override;

    void getInfoText(QString& text) override { (void)text; }

    // Shows the metadata of the picture (read from its file on first use); null changes nothing.
    void setExposure(CExposure* exposure);
    // Sections 1 and 2 expanded, the others folded, without resizing.
    void expandDefaultSections();

    HDRCollapsible* section(int i) const { return m_sections[size_t(i)]; }
    QTextBrowser* browser(int i) const { return m_browsers[size_t(i)]; }
    QPushButton* gpsButton() const { return m_pGpsButton; }
    // True while the shown picture has none of the metadata groups the dock shows ("Keine Exif-Daten").
    bool showsNoData() const;

signals:
    void closeClicked();

public slots:
    void resizeContent();
    void gpsButtonClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Floating and shown: widens the dock to its content, so both columns of the tables are in view.
    void fitFloatingSize();
    // The floating width that shows the whole content.
    int contentWidth() const;

    std::array<HDRCollapsible*, kSections> m_sections{};
    std::array<QTextBrowser*, kSections> m_browsers{};
    QPushButton* m_pGpsButton = nullptr;
    QLabel* m_pNoDataLabel = nullptr;
    bool m_bHasMetadata = false;
    QMap<int, QString> m_titles;
    QMap<int, QString> m_tables;
};
