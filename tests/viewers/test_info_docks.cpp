// The histogram, exposure and Exif docks on their own: what they show, which signals user input gives, the
// exposure dock's weight preset in project files and the Exif dock's section sizes and map address.
#include "viewers_support.h"
#include "model/services/FolderHandle.h"

#include "gui/viewers/hdr_exif_dock.h"
#include "gui/viewers/hdr_exposure_dock.h"
#include "gui/viewers/hdr_histogram_dock.h"
#include "gui/widgets/hdr_collapsible.h"
#include "gui/widgets/hdr_exposure_label.h"
#include "gui/widgets/hdrslider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QDesktopServices>
#include <QUrlQuery>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTextBrowser>

namespace oktest {
namespace {

// Exercises the three docks one at a time, without the main window around them. A test builds a
// dock, mostly floats it so that it is a window of its own, feeds it a picture or series and sends
// clicks and keys through the input helpers. Results are read from the dock's widgets and from
// signal spies, which have to be attached before the input they count. The preset test goes
// through ini files, and the position tests end at a recorder that stands in for the desktop's
// handling of web addresses.
class InfoDockTest : public ViewerTest {
protected:
    static void SetUpTestSuite() {
        // This static function hides the one of the base class and the test framework calls only
        // the hiding one, so the base's set-up has to be called by hand.
        ViewerTest::SetUpTestSuite();
        // QSignalSpy keeps signal arguments as QVariants and needs their types known to the meta
        // type system; the spy on globalWeightChanged, for one, receives a CExposure*.
        qRegisterMetaType<CExposure*>("CExposure*");
    }
};

// Returns void because the ASSERT macros need that. A failed wait leaves only this helper: the
// failure is recorded, but the calling test goes on with the dock as it is.
template <class Dock>
void showFloating(Dock& dock) {
    dock.setFloating(true);
    dock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dock));
}

// ---- histogram --------------------------------------------------------------------------------------------

TEST_F(InfoDockTest, HistogramDockShowsOnlyTheCumulativeSwitchAndSizesItself) {
    HDRHistogramDockWidget dock("H");
    showFloating(dock);
    // The channel boxes are hidden but still exist with a state, so they can be checked in code
    // though no user can click them. Luminance is the one that starts switched on.
    for (QCheckBox* box : {dock.m_pLuminance, dock.m_pRed, dock.m_pGreen, dock.m_pBlue})
        EXPECT_FALSE(box->isVisible()) << box->text().toStdString();
    EXPECT_TRUE(dock.m_pCumulative->isVisible());
    EXPECT_TRUE(dock.m_pLuminance->isChecked());
    for (QCheckBox* box : {dock.m_pRed, dock.m_pGreen, dock.m_pBlue, dock.m_pCumulative})
        EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(dock.m_pPicture->size(), QSize(270, 160));
    // The dock's height depends on its content: it stays 25 pixels above the height of the inner
    // widget.
    EXPECT_EQ(dock.height(), dock.innerWidget()->height() + 25);
}

TEST_F(InfoDockTest, HistogramDockSignalsPressesTogglesAndClosing) {
    HDRHistogramDockWidget dock("H");
    showFloating(dock);
    QSignalSpy show(&dock, &HDRHistogramDockWidget::showHistogram);
    QSignalSpy update(&dock, &HDRHistogramDockWidget::updateHistogram);
    // Any button counts, also on the empty picture.
    ASSERT_TRUE(dock.m_pPicture->pixmap().isNull());
    int presses = 0;
    // The count is compared after each button, so every press must give exactly one signal; a
    // total at the end could hide one button giving two and another none.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        input::click(dock.m_pPicture, button);
        EXPECT_EQ(show.count(), ++presses) << button;
    }
    // A QCheckBox reacts only on its indicator and label. The point 6 pixels from the left edge,
    // at half height, hits the indicator even if the widget is wider than its text.
    input::click(dock.m_pCumulative, QPointF(6, dock.m_pCumulative->height() / 2));
    EXPECT_TRUE(dock.m_pCumulative->isChecked());
    EXPECT_EQ(update.count(), 1);
    // The switch asks for an update only; it must not count as a press on the picture as well.
    EXPECT_EQ(show.count(), presses);

    bool visibleAtSignal = false;
    // The lambda runs inside the emission, so it catches the dock's state at that moment. A spy
    // could only tell afterwards that the signal came, not that the dock was still visible.
    QObject::connect(&dock, &HDRHistogramDockWidget::closeClicked, [&] { visibleAtSignal = dock.isVisible(); });
    QSignalSpy closed(&dock, &HDRHistogramDockWidget::closeClicked);
    dock.close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(visibleAtSignal);
    EXPECT_FALSE(dock.isVisible());
}

// ---- exposure dock ----------------------------------------------------------------------------------------

TEST_F(InfoDockTest, ExposureDockShowsThePictureOrHidesTheRow) {
    HDRExposureDockWidget dock("Belichtungsreihe");
    showFloating(dock);
    HDRExposureGroupBox* row = dock.row();
    // A null series is valid input: the row is hidden and the title falls back to the name given
    // to the constructor, without a picture count.
    dock.setSeries(nullptr, false);
    EXPECT_FALSE(row->isVisible());
    EXPECT_EQ(dock.title(), QStringLiteral("Belichtungsreihe"));

    CExposureSeries* series = sizedSeries(64, 48, 64, 48, "one.jpg");
    CExposure* picture = series->m_exposures.first();
    // Both fields get 0.5, but the sliders have different scales: the weight shows as 50, the
    // exposure value as 0. Mixing up the two fields or their scales would therefore show below.
    picture->m_fGlobalWeight = 0.5f;
    picture->m_fExposureValue = 0.5f;
    dock.setSeries(series, false);
    EXPECT_EQ(dock.title(), QStringLiteral("Belichtungsreihe mit 1 Bild(ern)"));
    EXPECT_TRUE(row->isVisible());
    EXPECT_TRUE(row->isCheckable());
    EXPECT_TRUE(row->isChecked());
    EXPECT_EQ(row->title(), QStringLiteral("one.jpg"));
    EXPECT_TRUE(row->m_pMasterLabel->isVisible());
    EXPECT_FALSE(row->m_pDeleteButton->isVisible());
    EXPECT_FALSE(row->m_pSyntheticBox->isVisible());
    EXPECT_EQ(row->m_pWeightSlider->value(), 50);
    EXPECT_EQ(row->m_pExposureSlider->value(), 0);

    // Thumbnails only, on a series without pictures: nothing changes.
    CExposureSeries empty;
    dock.setSeries(&empty, true);
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->exposure(), picture);
    EXPECT_EQ(dock.title(), QStringLiteral("Belichtungsreihe mit 1 Bild(ern)"));
    // In full, the empty series empties the row.
    dock.setSeries(&empty, false);
    EXPECT_FALSE(row->isVisible());
    // Hiding the row is not enough: it must also drop its pointer, or it would go on referring to
    // a picture of the earlier series.
    EXPECT_EQ(row->exposure(), nullptr);
    EXPECT_EQ(dock.title(), QStringLiteral("Belichtungsreihe"));
}

TEST_F(InfoDockTest, ExposureRowKeepsTheLastActivePictureAndTogglesThumbnails) {
    HDRExposureDockWidget dock("E");
    showFloating(dock);
    CExposureSeries* series = sizedSeries(64, 48, 64, 48);
    dock.setSeries(series, false);
    HDRExposureGroupBox* row = dock.row();
    QSignalSpy activate(&dock, &HDRExposureDockWidget::activateExposure);
    // A widget has keyboard focus only while its window is the active one, so the window is
    // activated and waited for before the row is given the focus and the key.
    dock.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dock));
    row->setFocus();
    ASSERT_TRUE(row->hasFocus());
    // Space toggles a checkable group box. Here it would switch off the only active picture, so
    // the row must stay checked and must not announce a change.
    input::key(row, Qt::Key_Space);
    EXPECT_TRUE(row->isChecked());
    EXPECT_EQ(activate.count(), 0);

    QSignalSpy colour(&dock, &HDRExposureDockWidget::displayExposureColour);
    QSignalSpy weight(&dock, &HDRExposureDockWidget::displayExposureWeightmap);
    // Three clicks: colour on, weight on (which switches colour off), weight off. Each click gives
    // one signal of the clicked label, hence one for colour and two for weight; colour being
    // switched off by the other label gives none.
    input::click(row->m_pColourLabel);
    EXPECT_TRUE(row->m_pColourLabel->m_bSelected);
    input::click(row->m_pWeightLabel);
    EXPECT_TRUE(row->m_pWeightLabel->m_bSelected);
    EXPECT_FALSE(row->m_pColourLabel->m_bSelected);
    input::click(row->m_pWeightLabel);
    EXPECT_FALSE(row->m_pWeightLabel->m_bSelected);
    EXPECT_FALSE(row->m_pColourLabel->m_bSelected);
    EXPECT_EQ(colour.count(), 1);
    EXPECT_EQ(weight.count(), 2);
}

TEST_F(InfoDockTest, ExposurePresetMarksTheWeightBeforeTheRowReportsIt) {
    HDRExposureDockWidget dock("E");
    CExposureSeries* series = sizedSeries(64, 48, 64, 48);
    CExposure* picture = series->m_exposures.first();
    picture->m_fGlobalWeight = 0.2f;
    dock.setSeries(series, false);
    // Starts from entry 0 because a combo box reports a change only when its index really changes;
    // choosing entry 1 while already there would run nothing.
    dock.ResetPresetToIndex(0);
    float seen = 0.0f;
    // Starts at a value that neither the mark (-1) nor the reported weight (0.5) can have, so a
    // signal that never came cannot pass for one.
    float reported = -2.0f;
    // Reads the picture while the signal is being delivered. Listeners get the new weight 0.5 as
    // the argument, while the picture itself must already hold the mark -1 instead of its old 0.2.
    QObject::connect(&dock, &HDRExposureDockWidget::globalWeightChanged, [&](CExposure* e, f32 w) {
        seen = e->m_fGlobalWeight;
        reported = w;
    });
    dock.presetCombo()->setCurrentIndex(1); // equal weights
    EXPECT_EQ(seen, -1.0f);
    EXPECT_EQ(reported, 0.5f);
    // The weight reported by the row must not push the combo box off the entry that caused it.
    EXPECT_EQ(dock.presetCombo()->currentIndex(), 1);
}

TEST_F(InfoDockTest, ExposurePresetTravelsThroughProjectFiles) {
    struct Case {
        const char* name;
        QVariant stored; // invalid: no key
        int entry;
    };
    // Stored entries 3 and 4 come back unchanged. A missing key, a number outside the list (9, -1)
    // and text that is no number all end at entry 0.
    const Case cases[] = {{"missing", QVariant(), 0},       {"three", 3, 3},       {"four", 4, 4},
                          {"nine", 9, 0},                   {"negative", -1, 0},   {"text", QString("x"), 0}};
    HDRExposureDockWidget dock("E");
    CExposureSeries* series = sizedSeries(64, 48, 64, 48);
    series->m_exposures.first()->m_fGlobalWeight = 0.3f;
    QSignalSpy weights(&dock, &HDRExposureDockWidget::globalWeightChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entry 2 is expected by none of the cases, so a load that leaves the combo box untouched
        // fails in each of them, also where 0 is expected.
        dock.ResetPresetToIndex(2);
        const QString path = home_.filePath(QString("%1.ini").arg(c.name));
        {
            // The writer lives in its own block because QSettings writes pending changes when it
            // is destroyed; the reader below then opens a finished file.
            QSettings ini(path, QSettings::IniFormat);
            if (c.stored.isValid())
                ini.setValue("ExposureDock/Preset", c.stored);
        }
        QSettings ini(path, QSettings::IniFormat);
        dock.loadFromProject(&ini, FolderHandle());
        EXPECT_EQ(dock.presetCombo()->currentIndex(), c.entry);
        // All cases save into the same file. After "four" it holds 4, so "nine" passes only if the
        // dock really writes its 0 and does not leave out the first entry.
        QSettings out(home_.filePath("saved.ini"), QSettings::IniFormat);
        ASSERT_TRUE(dock.saveToProject(&out, FolderHandle()));
        EXPECT_EQ(out.value("ExposureDock/Preset").toInt(), c.entry);
    }
    // Loading runs no preset.
    EXPECT_EQ(weights.count(), 0);
    EXPECT_EQ(series->m_exposures.first()->m_fGlobalWeight, 0.3f);
}

// ---- Exif dock --------------------------------------------------------------------------------------------

QString tableOfRows(int rows) {
    QString table = "<table>";
    for (int i = 0; i < rows; ++i)
        table += QString("<TR><td>k%1</td><td>v</td><td>d</td></tr>").arg(i);
    return table + "</table>";
}

// A picture whose metadata count as read: groups 0 (comments), 1, 2 and 3 with 10, 4 and 2 rows.
std::unique_ptr<CExposure> pictureWithMetadata() {
    auto picture = std::make_unique<CExposure>();
    picture->m_fileName = "photo.jpg";
    picture->m_bMetadataLoaded = true;
    // Section n of the dock shows group n + 1: group 1 appears in section 0, group 3 in section 2.
    // Group 0 is present here to show that it takes up no section.
    picture->m_metadataTitles = {{0, "Comments"}, {1, "Exif - main info"}, {2, "Exif - advanced info"}, {3, "Exif GPS"}};
    picture->m_metadataTables = {{0, tableOfRows(1)}, {1, tableOfRows(10)}, {2, tableOfRows(4)}, {3, tableOfRows(2)}};
    return picture;
}

TEST_F(InfoDockTest, ExifDockShowsThePresentGroupsAndSizesTheirSections) {
    QMainWindow window;
    // The window is the parent and deletes the dock, so the dock is created with new and not
    // deleted here.
    auto* dock = new HDRExifDockwidget("Exif", &window);
    const QSize before = dock->innerWidget()->size();
    dock->resizeContent(); // before any picture: nothing happens
    EXPECT_EQ(dock->innerWidget()->size(), before);
    auto picture = pictureWithMetadata();
    // Floated before the picture arrives, because the widths differ: the content is 600 pixels
    // wide in the floating dock, while the docked one further down is 282 wide.
    dock->setFloating(true);
    dock->setExposure(picture.get());
    showFloating(*dock);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Exif: photo.jpg"));
    for (int i = 0; i < HDRExifDockwidget::kSections; ++i)
        EXPECT_EQ(dock->section(i)->isVisible(), i < 3) << i;
    EXPECT_EQ(dock->section(0)->titleLabel()->text(), QStringLiteral("Exif - main info"));
    // An expanded section is 15 * (rows + 1) + 50 high: 10 rows give 165 + 50 = 215, and the 4
    // rows of the next section give 75 + 50 = 125. A folded one is 50, whatever its rows.
    EXPECT_EQ(dock->section(0)->height(), 215); // expanded, 10 rows
    EXPECT_EQ(dock->section(1)->height(), 15 * 5 + 50);
    EXPECT_EQ(dock->section(2)->height(), 50); // folded
    EXPECT_EQ(dock->innerWidget()->width(), 600);
    // The three visible sections make 215 + 125 + 50 = 390, and the content is 50 pixels higher
    // than that: 440.
    EXPECT_EQ(dock->innerWidget()->height(), 215 + 125 + 50 + 50);
    EXPECT_FALSE(dock->gpsButton()->isVisible());

    // Folding by the header resizes at once; the default states come back without a resize.
    input::click(dock->section(0)->titleLabel());
    EXPECT_FALSE(dock->section(0)->isExpanded());
    EXPECT_EQ(dock->section(0)->height(), 50);
    dock->expandDefaultSections();
    EXPECT_TRUE(dock->section(0)->isExpanded());
    EXPECT_FALSE(dock->section(2)->isExpanded());
    EXPECT_EQ(dock->section(0)->height(), 50);

    // Docked, the dock keeps the kit's width.
    dock->hide();
    // The dock needs an area in the window before its floating ends, or it would have no place to
    // go back to.
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->setFloating(false);
    window.show();
    dock->show();
    // Waits for the main window, since a docked dock is no window of its own that could be
    // exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(dock->width(), 282);
    EXPECT_FALSE(dock->gpsButton()->isVisible());
}

// Floating, the dock is as wide as its tables, so the value column is in view beside the names; a picture
// without metadata gets a note instead of an empty area, and a picture with metadata after it takes the note
// away again.
TEST_F(InfoDockTest, ExifDockFloatsWideEnoughForItsTablesAndSaysWhenThereIsNoMetadata) {
    QMainWindow window;
    auto* dock = new HDRExifDockwidget("Exif", &window);
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->setFloating(true);
    dock->resize(0, 0); // as the default layout leaves it
    auto picture = pictureWithMetadata();
    dock->setExposure(picture.get());
    showFloating(*dock);
    // Layout changes are partly posted as events; handling them first makes the sizes read below
    // the final ones.
    QApplication::processEvents();
    EXPECT_FALSE(dock->showsNoData());
    EXPECT_GE(dock->scrollArea()->viewport()->width(), dock->innerWidget()->width())
        << "dock " << dock->width() << " px wide";
    // The value column of the first table ends inside the dock's visible part.
    QTextBrowser* table = dock->browser(0);
    // Uses the table's last pixel column, hence width - 1, in the coordinates of the viewport.
    // Visible columns run from 0 to the viewport's width - 1, so the comparison below is strict.
    const QPoint tableRight = table->mapTo(dock->scrollArea()->viewport(), QPoint(table->width() - 1, 0));
    EXPECT_LT(tableRight.x(), dock->scrollArea()->viewport()->width());

    // Counts as read but has neither titles nor tables, which is how a file without Exif data
    // looks to the dock.
    CExposure bare;
    bare.m_fileName = "scan.png";
    bare.m_bMetadataLoaded = true;
    dock->setExposure(&bare);
    QApplication::processEvents();
    EXPECT_TRUE(dock->showsNoData());
    // Found by its object name, so that name has to stay. The ASSERT stops the test before a
    // missing label is used.
    auto* note = dock->findChild<QLabel*>("exif_no_data");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("Keine Exif-Daten"));
    for (int i = 0; i < HDRExifDockwidget::kSections; ++i)
        EXPECT_FALSE(dock->section(i)->isVisible()) << i;
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Exif: scan.png"));
    // The note lies inside the dock's visible part.
    const QRect noteRect(note->mapTo(dock->scrollArea()->viewport(), QPoint(0, 0)), note->size());
    EXPECT_TRUE(dock->scrollArea()->viewport()->rect().contains(noteRect)) << noteRect.x() << "," << noteRect.y();

    // The note pointer from above is read again after this, so the dock has to hide its label and
    // not delete it.
    dock->setExposure(picture.get());
    QApplication::processEvents();
    EXPECT_FALSE(dock->showsNoData());
    EXPECT_FALSE(note->isVisible());
    EXPECT_TRUE(dock->section(0)->isVisible());
}

TEST_F(InfoDockTest, ExifDockShowsMarkupAsTextFollowsNoLinkAndOutlivesItsPicture) {
    HDRExifDockwidget dock("Exif");
    auto picture = pictureWithMetadata();
    // The first cell holds escaped markup, which must appear as literal characters; the second
    // holds a real link, whose repeated words make it a wider target for the search below.
    picture->m_metadataTables[1] = "<table><tr><td>" + QString("<a href='x'>y</a>").toHtmlEscaped() +
                                   "</td></tr><tr><td><a href='https://example.org/'>link link link</a></td></tr></table>";
    dock.setExposure(picture.get());
    showFloating(dock);
    QTextBrowser* browser = dock.browser(0);
    EXPECT_TRUE(browser->toPlainText().contains("<a href='x'>y</a>"));
    QPoint onLink(-1, -1);
    // Searches for the link in steps of 4 by 2 pixels, as its place depends on the fonts. A
    // negative x means not found yet, which ends both loops at the first hit and is what the
    // ASSERT checks.
    for (int y = 0; y < browser->viewport()->height() && onLink.x() < 0; y += 2)
        for (int x = 0; x < browser->viewport()->width() && onLink.x() < 0; x += 4)
            if (!browser->anchorAt(QPoint(x, y)).isEmpty())
                onLink = QPoint(x, y);
    ASSERT_GE(onLink.x(), 0);
    QSignalSpy anchors(browser, &QTextBrowser::anchorClicked);
    input::click(browser->viewport(), onLink);
    EXPECT_EQ(anchors.count(), 1);
    // Left to itself, a QTextBrowser loads a clicked link as its new document. The click may be
    // reported, but the source must stay empty and the table must remain.
    EXPECT_EQ(browser->source(), QUrl());
    EXPECT_TRUE(browser->toPlainText().contains("link link link"));

    // The dock keeps its own tables: folding after the picture is gone still reads them.
    picture.reset();
    input::click(dock.section(2)->titleLabel());
    EXPECT_TRUE(dock.section(2)->isExpanded());
    // Group 3 has 2 rows: 15 * (2 + 1) + 50 = 95. The row count must therefore still be known
    // after the picture has been deleted.
    EXPECT_EQ(dock.section(2)->height(), 15 * 3 + 50);
}

TEST(GpsMapUrl, TakesOnlyLettersAndDecimalDegrees) {
    struct Case {
        const char* latitude;
        const char* longitude;
        const char* url; // empty: none
    };
    // The text goes into a query, where "&" would start another parameter and "#" would cut off
    // the rest as a fragment. Each part needs a direction letter and a plain number, with or
    // without decimals; "Ninf" is listed because number parsers commonly accept "inf".
    const Case cases[] = {
        {"N48.8583", "E2.2945", "https://www.example.org/maps?q=N48.8583,E2.2945"},
        {"S33", "W70.5", "https://www.example.org/maps?q=S33,W70.5"},
        {"N48.8x", "E2.2945", ""},
        {"N48.8&x=1", "E2.2945", ""},
        {"N48.8583", "E2.2945#frag", ""},
        {"N", "E", ""},
        {"Ninf", "E2", ""},
        {"X48.1", "E2", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latitude);
        const QUrl url = GpsMapUrl(QString::fromLatin1(c.latitude), QString::fromLatin1(c.longitude));
        // An empty QUrl becomes an empty string, so refused positions need no branch of their own.
        EXPECT_EQ(url.toString(), QString::fromLatin1(c.url));
    }
}

// Records the web addresses the program hands to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // QDesktopServices calls the handler by the name given here, so open must remain a slot that
    // takes one QUrl.
    UrlRecorder() { QDesktopServices::setUrlHandler("https", this, "open"); }
    // The registration holds for the whole process and does not own its object; left in place, it
    // would point to a destroyed recorder.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler("https"); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

TEST_F(InfoDockTest, GpsButtonOpensTheMastersPositionOnlyWhenItIsWellFormed) {
    HDRExifDockwidget dock("Exif");
    CExposureSeries* series = sizedSeries(64, 48, 64, 48);
    CExposure* master = series->m_exposures.first();
    // Degrees, minutes and seconds: 48 + 51/60 + 30/3600 is about 48.8583, and the longitude about
    // 2.2945. The address takes decimal degrees only, so the picture's accessors have to convert.
    // The dock is not handed this picture; the button must find the master itself.
    master->m_gpsLatitude = "48:51:30.00";
    master->m_gpsLongitude = "2:17:40.20";
    UrlRecorder recorder;
    struct Case {
        const char* latitudeRef;
        bool opens;
    };
    for (const Case& c : {Case{"N", true}, Case{"N&x=1", false}}) {
        SCOPED_TRACE(c.latitudeRef);
        master->m_gpsLatitudeRef = c.latitudeRef;
        master->m_gpsLongitudeRef = "E";
        // One recorder serves both cases, so the address of the first must not count for the
        // second.
        recorder.urls.clear();
        testing::internal::CaptureStdout();
        dock.gpsButtonClicked();
        // The capture ends before any check, so a failed ASSERT cannot leave the standard output
        // redirected for later tests.
        const std::string console = testing::internal::GetCapturedStdout();
        if (c.opens) {
            ASSERT_EQ(recorder.urls.size(), 1) << console;
            EXPECT_EQ(recorder.urls[0].host(), QStringLiteral("www.example.org"));
            EXPECT_EQ(QUrlQuery(recorder.urls[0]).queryItemValue("q"), master->GpsLatitude() + "," + master->GpsLongitude());
            EXPECT_EQ(console, "");
        } else {
            EXPECT_TRUE(recorder.urls.isEmpty());
            // A refusal must not be silent: it prints exactly one line, while a position that
            // opens prints nothing.
            EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
        }
    }
}

} // namespace
} // namespace oktest

#include "test_info_docks.moc"
