// The image preview: zoom, controls, result notices and the status bar, driven through its window.
#include "gui/viewers/hdr_image_preview.h"
#include "gui/viewers/preview_area.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "gui/widgets/hdrslider.h"
#include "viewers_support.h"

#include "engine/mp_settings.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

using namespace oktest;

// The main window's side of the mode buttons: records each call with the state the preview's buttons have
// when it runs.
class ModeHost : public QWidget {
    Q_OBJECT
public:
    // Entries stand in call order, so one comparison checks both the sequence of the slots and the
    // button states each of them saw, as in "preview on rt=0".
    std::vector<std::string> log;
    // Both mode slots dereference this without a check. build() sets it as soon as the preview
    // exists; a mode button toggled before that would meet a null pointer.
    HDRImagePreview* preview = nullptr;

public slots:
    // build() connects nothing to these slots: the preview reaches them through the parent widget
    // it is given, so their names and signatures have to stay as the preview expects them.
    void previewModeToggled(bool on) {
        log.push_back(std::string("preview ") + (on ? "on" : "off") + " rt=" +
                      (preview->realTimeButton()->isChecked() ? "1" : "0"));
    }
    void realTimeModeToggled(bool on) {
        log.push_back(std::string("realtime ") + (on ? "on" : "off") + " refresh=" +
                      (preview->isRefreshEnabled() ? "1" : "0"));
    }
    void refreshClicked() { log.push_back("refresh"); }
};

// Nothing is built in SetUp, because the preview takes its mode buttons' states from the
// application settings when it is constructed. A test therefore writes the settings first and
// calls build() afterwards, and may call it again for a second set of settings.
class ImagePreview : public ViewerTest {
protected:
    // A window with the tool bar above the preview; the picture area is fixed to the given size.
    void build(QSize area = QSize(1000, 800)) {
        window_ = std::make_unique<ModeHost>();
        auto* layout = new QVBoxLayout(window_.get());
        toolBar_ = new QToolBar(window_.get());
        layout->addWidget(toolBar_);
        preview_ = new HDRImagePreview(window_.get(), toolBar_);
        window_->preview = preview_;
        layout->addWidget(preview_);
        // An invalid size such as QSize() leaves the area to the layout; QSize(0, 0) counts as
        // valid and would fix it at nothing.
        if (area.isValid())
            preview_->scrollArea()->setFixedSize(area);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override {
        // toolBar_ and preview_ are Qt children of the window and die with it, so neither may be
        // used after this.
        window_.reset();
        ViewerTest::TearDown();
    }
    QScrollBar* hbar() { return preview_->scrollArea()->horizontalScrollBar(); }
    QScrollBar* vbar() { return preview_->scrollArea()->verticalScrollBar(); }

    std::unique_ptr<ModeHost> window_;
    QToolBar* toolBar_ = nullptr;
    HDRImagePreview* preview_ = nullptr;
};

// Each row sets a start zoom, performs one action and checks the resulting zoom, the released fit
// button and the label's size, so the rows do not depend on each other.
TEST_F(ImagePreview, ZoomStepsButtonsAndWheel) {
    build();
    preview_->setPixmap(solidPixmap(400, 300, Qt::darkGray));
    struct Case {
        const char* name;
        int start;
        std::function<void()> act;
        int expected;
    };
    QLabel* label = preview_->label();
    // The inner lambda copies dy, since the parameter is gone by the time a row runs; label lives
    // as long as the test and is captured by reference.
    auto wheel = [&](int dy) { return [&, dy] { input::wheel(label, QPointF(10, 10), QPoint(0, dy)); }; };
    // The buttons go to the neighbouring multiple of 25: 90 becomes 75 or 100. From 20 the next
    // one down would be 0, so the slider's minimum of 5 applies. The wheel moves by 10 at 100 but
    // by 1 at the low end, and a delta of 240, two notches, still counts as one step.
    const Case cases[] = {
        {"out at 20", 20, [&] { preview_->zoomOutClicked(); }, 5},
        {"out at 100", 100, [&] { preview_->zoomOutClicked(); }, 75},
        {"out at 90", 90, [&] { preview_->zoomOutClicked(); }, 75},
        {"in at 990", 990, [&] { preview_->zoomInClicked(); }, 1000},
        {"in at 100", 100, [&] { preview_->zoomInClicked(); }, 125},
        {"in at 90", 90, [&] { preview_->zoomInClicked(); }, 100},
        {"1:1 button", 300, [&] { input::click(preview_->actualSizeButton()); }, 100},
        {"wheel up at 5", 5, wheel(120), 6},
        {"wheel down at 6", 6, wheel(-120), 5},
        {"wheel down at 5", 5, wheel(-120), 5},
        {"wheel 240 is one step", 100, wheel(240), 110},
        {"wheel down at 100", 100, wheel(-120), 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preview_->zoomSlider()->setValueSilently(c.start);
        // Checking the button in code must not refit, or the action would not begin at c.start. It
        // is checked anew for each row, so the later expectation shows that the action released
        // it, even for the wheel at 5, where the zoom itself stays.
        preview_->fitButton()->setChecked(true);
        c.act();
        EXPECT_EQ(preview_->zoom(), c.expected);
        EXPECT_FALSE(preview_->fitButton()->isChecked());
        // Both sides are cut to whole pixels, not rounded; at 75 % the 400 x 300 picture gives 300
        // x 225.
        EXPECT_EQ(label->size(), QSize(int(400 * (c.expected / 100.0f)), int(300 * (c.expected / 100.0f))));
    }
}

// Follows one large picture through a zoom step, a fit, double clicks and changes of the area's
// size. Each part starts from the zoom the previous one left, so the order of the steps matters.
TEST_F(ImagePreview, ZoomKeepsTheRelativePositionFitCentresAndDoubleClickToggles) {
    build();
    preview_->setPixmap(solidPixmap(4000, 3000, Qt::darkGray));
    EXPECT_EQ(preview_->label()->size(), QSize(4000, 3000));
    // setPixmap centres.
    EXPECT_EQ(hbar()->value(), hbar()->maximum() / 2);
    hbar()->setValue(hbar()->maximum() / 4);
    vbar()->setValue(vbar()->maximum());
    // The ratio is taken before zooming, because the zoom changes the scroll bar's maximum.
    // Afterwards the bar should stand at the new maximum times this ratio, cut to an integer.
    const float rx = float(hbar()->value()) / float(hbar()->maximum());
    preview_->zoomInClicked();
    EXPECT_EQ(preview_->zoom(), 125);
    EXPECT_EQ(hbar()->value(), int(float(hbar()->maximum()) * rx));
    EXPECT_EQ(vbar()->value(), vbar()->maximum());

    // Fitting 4000 x 3000 into 1000 x 800: the width decides, 0.25 x 99.
    input::click(preview_->fitButton());
    EXPECT_TRUE(preview_->fitButton()->isChecked());
    EXPECT_EQ(preview_->zoom(), 24);
    // 0.25 x 99 is 24.75, cut to 24, and 24 % of 4000 x 3000 is 960 x 720. The height alone would
    // have allowed 26 %.
    EXPECT_EQ(preview_->label()->size(), QSize(960, 720));

    // A double click in the picture toggles between fit and 100 %.
    auto inView = [&] { return QPointF(preview_->label()->mapFrom(preview_->scrollArea()->viewport(), QPoint(300, 300))); };
    // The point is fixed in the viewport and mapped to the label again for each double click,
    // since the label changes its size and place in between. At 24 % it still lies on the picture,
    // which is smaller than the area then.
    input::doubleClick(preview_->label(), inView());
    EXPECT_EQ(preview_->zoom(), 100);
    EXPECT_FALSE(preview_->fitButton()->isChecked());
    input::doubleClick(preview_->label(), inView());
    EXPECT_EQ(preview_->zoom(), 24);
    EXPECT_TRUE(preview_->fitButton()->isChecked());

    // Only a checked fit button refits when the area changes size.
    preview_->scrollArea()->setFixedSize(2000, 800);
    // The changed size reaches the preview as events, so they have to be handled before the zoom
    // is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(preview_->zoom(), 26); // the height decides: 800 / 3000 x 99
    preview_->fitButton()->setChecked(false);
    preview_->scrollArea()->setFixedSize(1000, 800);
    QCoreApplication::processEvents();
    // With 1000 x 800 a refit would give 24 again, so 26 shows that none took place.
    EXPECT_EQ(preview_->zoom(), 26);
}

// Whether the view stays or is centred depends on the new picture's size compared with the old
// one's. Scroll values of 123 and 456 are far from the middle, so the two outcomes cannot be
// confused.
TEST_F(ImagePreview, NewPixmapsKeepOrCentreTheViewAndClearResets) {
    build();
    preview_->setPixmap(solidPixmap(3000, 2000, Qt::darkGray));
    hbar()->setValue(123);
    vbar()->setValue(456);
    preview_->setAutoFit(true);
    EXPECT_TRUE(preview_->autoFit());
    // Auto fit may have changed the zoom and with it the scroll ranges. The zoom goes back to 100
    // and resizeLabel applies it to the label, as a silently set value does not do that by itself;
    // only then can the bars take 123 and 456 again.
    preview_->zoomSlider()->setValueSilently(100);
    preview_->resizeLabel(false);
    hbar()->setValue(123);
    vbar()->setValue(456);

    preview_->setPixmap(solidPixmap(3000, 2000, Qt::gray)); // same size: the view stays
    EXPECT_EQ(hbar()->value(), 123);
    EXPECT_EQ(vbar()->value(), 456);
    // Auto fit was still on before setPixmap, so a new picture ends it even when the size is the
    // same and the view stays.
    EXPECT_FALSE(preview_->autoFit());

    preview_->setPixmap(solidPixmap(2800, 2000, Qt::gray)); // another size: centred
    EXPECT_EQ(hbar()->value(), hbar()->maximum() / 2);
    EXPECT_EQ(vbar()->value(), vbar()->maximum() / 2);

    // Zoom and fit button are moved away from their reset values first, so that clear() has
    // something to undo.
    preview_->zoomSlider()->setValueSilently(300);
    preview_->fitButton()->setChecked(true);
    preview_->clear();
    EXPECT_EQ(preview_->zoom(), 100);
    EXPECT_FALSE(preview_->fitButton()->isChecked());
    EXPECT_TRUE(preview_->label()->pixmap().isNull());
}

TEST_F(ImagePreview, ToolBarHoldsTheControlsInOrder) {
    // These have to be written before build(), since the buttons take their first state from them.
    CApplicationSettings::instance()->previewMode = false;
    CApplicationSettings::instance()->realTimeMode = true;
    build();
    struct Item {
        const char* kind; // "stretch", "button", "separator", "slider", "spacer"
        const char* icon;
        QString tip;
    };
    auto tip = [](const char* t) { return "<H4><p>" + QString::fromUtf8(t) + "</p></H4><p></p>"; };
    // The order is also the index into actions: 5 is the border pixel button, 12 the spacer and 13
    // to 16 the geometry buttons. A control added or moved here shifts the fixed indices used
    // further down.
    const Item items[] = {
        {"stretch", "", ""},
        {"button", "PreviewMode", tip("Vorschaumodus an/aus")},
        {"button", "RealtimeMode", tip("Echtzeitberechnung an/aus")},
        {"button", "RealtimeModeRefresh", tip("neu berechnen")},
        {"separator", "", ""},
        {"button", "BorderPixel", tip("Grenzpixel anzeigen")},
        {"separator", "", ""},
        {"button", "Zoom1to1", tip("Originalgröße")},
        {"slider", "", ""},
        {"button", "ZoomFit2Screen", tip("passende Größe")},
        {"separator", "", ""},
        {"button", "Geometrie", tip("Zusatzfunktionen ein-/ausblenden")},
        {"spacer", "", ""},
        {"button", "Mirror", tip("horizontal spiegeln VEXA ORVANE")},
        {"button", "Flip", tip("vertikal spiegeln VEXA ORVANE")},
        {"button", "RotateLeft", tip("90 Grad nach links drehen VEXA ORVANE")},
        {"button", "RotateRight", tip("90 Grad nach rechts drehen VEXA ORVANE")},
        {"stretch", "", ""},
    };
    const QList<QAction*> actions = toolBar_->actions();
    // The loop indexes items by the action's position, so a different count has to end the test
    // here instead of reading past the table.
    ASSERT_EQ(actions.size(), int(std::size(items)));
    for (int i = 0; i < actions.size(); ++i) {
        // The trace counts from 1, while the indices into actions count from 0.
        SCOPED_TRACE(i + 1);
        const std::string kind = items[i].kind;
        QWidget* w = toolBar_->widgetForAction(actions[i]);
        if (kind == "separator") {
            EXPECT_TRUE(actions[i]->isSeparator());
            continue;
        }
        ASSERT_NE(w, nullptr);
        if (kind == "button") {
            auto* b = qobject_cast<QPushButton*>(w);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->icon().name(), QString(items[i].icon));
            // A matching name does not prove that a picture was found for it, so the icon is also
            // checked for being empty.
            EXPECT_FALSE(b->icon().isNull());
            EXPECT_EQ(b->toolTip(), items[i].tip);
            EXPECT_EQ(b->size(), QSize(34, 34));
        } else if (kind == "slider") {
            auto* s = qobject_cast<HDRSlider*>(w);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->width(), 220);
            // Each caption shows whole, clear of the buttons beside the slider (their frames covered the
            // first and last letters).
            const QRect left = toolBar_->widgetForAction(actions[i - 1])->geometry();
            const QRect right = toolBar_->widgetForAction(actions[i + 1])->geometry();
            for (QLabel* caption : s->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (caption->isHidden())
                    continue;
                // The caption's position is relative to the slider and the buttons' geometry to
                // the tool bar, so the caption is mapped to the tool bar before they are compared.
                const QRect place(caption->mapTo(toolBar_, QPoint(0, 0)), caption->size());
                EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->text()))
                    << caption->text().toStdString();
                // QRect::right() is the last pixel inside the rectangle, so a distance of 3 leaves
                // two free pixels between button and caption.
                EXPECT_GE(place.left(), left.right() + 3) << caption->text().toStdString();
                EXPECT_LE(place.right(), right.left() - 3) << caption->text().toStdString();
            }
            EXPECT_EQ(s->value(), 100);
            EXPECT_EQ(s->minimum(), 5);
            EXPECT_EQ(s->maximum(), 1000);
        } else if (kind == "spacer") {
            EXPECT_EQ(w, preview_->additionalSpacer());
            // 136 is four buttons of 34 pixels, the room of the geometry buttons this spacer
            // stands in for while they are hidden.
            EXPECT_EQ(w->width(), 136);
        } else {
            EXPECT_EQ(w->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        }
    }

    // Mode buttons from the settings; refresh only without real time; border pixels hidden.
    EXPECT_FALSE(preview_->previewModeButton()->isChecked());
    EXPECT_TRUE(preview_->realTimeButton()->isChecked());
    EXPECT_FALSE(preview_->refreshButton()->isEnabled());
    EXPECT_FALSE(actions[5]->isVisible());
    EXPECT_FALSE(preview_->borderPixelButton()->isVisible());
    EXPECT_FALSE(preview_->fitButton()->isChecked());

    // Geometry buttons hidden, spacer shown; toggling swaps them and keeps the controls in place.
    EXPECT_FALSE(preview_->isAdditionalChecked());
    for (int i : {13, 14, 15, 16})
        EXPECT_FALSE(actions[i]->isVisible());
    EXPECT_TRUE(actions[12]->isVisible());
    const int widthBefore = toolBar_->width();
    input::click(preview_->additionalButton());
    EXPECT_TRUE(preview_->isAdditionalChecked());
    for (int i : {13, 14, 15, 16})
        EXPECT_TRUE(actions[i]->isVisible());
    EXPECT_FALSE(actions[12]->isVisible());
    // The swap of spacer and buttons has to be laid out before the width can be compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(toolBar_->width(), widthBefore);
    input::click(preview_->additionalButton());
    EXPECT_TRUE(actions[12]->isVisible());

    // The other settings: refresh enabled without real time, preview mode checked.
    window_.reset();
    CApplicationSettings::instance()->previewMode = true;
    CApplicationSettings::instance()->realTimeMode = false;
    build();
    EXPECT_TRUE(preview_->previewModeButton()->isChecked());
    EXPECT_FALSE(preview_->realTimeButton()->isChecked());
    EXPECT_TRUE(preview_->refreshButton()->isEnabled());
}

// Reads the order of the slots from the host's log: an entry made before the preview reacts still
// shows the old button states. The log is cleared between the parts so that each comparison covers
// only its own clicks.
TEST_F(ImagePreview, ModeButtonsReachTheParentFirst) {
    CApplicationSettings::instance()->previewMode = false;
    CApplicationSettings::instance()->realTimeMode = false;
    build();
    ASSERT_TRUE(preview_->isRefreshEnabled());
    input::click(preview_->refreshButton());
    EXPECT_EQ(window_->log, std::vector<std::string>{"refresh"});
    window_->log.clear();

    // Preview mode on: the parent sees real time still off; the preview then checks real time, whose
    // parent slot sees refresh still enabled before the preview's own slot disables it.
    input::click(preview_->previewModeButton());
    EXPECT_EQ(window_->log, (std::vector<std::string>{"preview on rt=0", "realtime on refresh=1"}));
    EXPECT_TRUE(preview_->realTimeButton()->isChecked());
    EXPECT_FALSE(preview_->isRefreshEnabled());

    // Real time off also leaves refresh disabled; preview mode off does not touch real time.
    window_->log.clear();
    input::click(preview_->realTimeButton());
    EXPECT_FALSE(preview_->isRefreshEnabled());
    input::click(preview_->previewModeButton());
    // Real time was switched off by the click before, hence rt=0. If switching preview mode off
    // changed real time as well, a third entry would appear.
    EXPECT_EQ(window_->log, (std::vector<std::string>{"realtime off refresh=0", "preview off rt=0"}));

    // The accessors other parts use.
    preview_->togglePreviewMode();
    EXPECT_TRUE(preview_->previewModeButton()->isChecked());
    preview_->setPreviewModeButtonVisible(false);
    EXPECT_FALSE(preview_->isPreviewModeButtonVisible());
    // The button was hidden just above, so its return shows that the reset also restores
    // visibility.
    preview_->resetModeButtons();
    EXPECT_TRUE(preview_->isPreviewModeButtonVisible());
}

// Counters and signals add up over the whole test, so each expected number includes the clicks
// before it and a step cannot be moved or removed on its own.
TEST_F(ImagePreview, ResultNoticesBorderPixelsAndGeometry) {
    build();
    HDRStatistic* stats = statistics();
    QSignalSpy limits(preview_, &HDRImagePreview::showLimitsClicked);
    QSignalSpy geometry(preview_, &HDRImagePreview::geometryClicked);

    // A suppressed notice leaves refresh alone but still counts the result; the next acts normally.
    preview_->setResultReady(false);
    // Refresh is disabled first; the suppressed notice would otherwise have enabled it, so its
    // staying disabled shows the suppression. A notice with false does not raise the modified
    // count, which is why the next one brings it to 1.
    EXPECT_FALSE(preview_->isRefreshEnabled());
    preview_->setRefreshSuppressed(true);
    preview_->setResultReady(true);
    EXPECT_FALSE(preview_->isRefreshEnabled());
    EXPECT_EQ(main_.modified, 1);
    // Suppression is used up by one notice: this identical call enables refresh again without
    // setRefreshSuppressed(false).
    preview_->setResultReady(true);
    EXPECT_TRUE(preview_->isRefreshEnabled());
    EXPECT_EQ(main_.modified, 2);
    preview_->setResultReady(false);
    EXPECT_FALSE(preview_->isRefreshEnabled());
    EXPECT_EQ(main_.modified, 2);

    // Border pixels: on counts and switches the engine; off only switches and still signals.
    preview_->showBorderPixelButton();
    QCoreApplication::processEvents();
    ASSERT_TRUE(preview_->borderPixelButton()->isVisible());
    input::click(preview_->borderPixelButton());
    EXPECT_EQ(MP_UI_GetShowBorderPixels(), 1);
    EXPECT_EQ(stats->counter("m_iBorderPixelViewed"), 1);
    EXPECT_EQ(limits.count(), 1);
    input::click(preview_->borderPixelButton());
    EXPECT_EQ(MP_UI_GetShowBorderPixels(), 0);
    EXPECT_EQ(stats->counter("m_iBorderPixelViewed"), 1);
    EXPECT_EQ(limits.count(), 2);
    // A third click turns the display on again, so the reset has an engine switch, a checked state
    // and a visible button to undo.
    input::click(preview_->borderPixelButton());
    preview_->resetBorderPixelButton();
    EXPECT_EQ(MP_UI_GetShowBorderPixels(), 0);
    EXPECT_FALSE(preview_->borderPixelButton()->isChecked());
    EXPECT_FALSE(preview_->borderPixelButton()->isVisible());

    // The geometry buttons without a series only count and signal.
    ASSERT_EQ(CExposureSeries::current(), nullptr);
    // The four buttons are hidden until the additional controls are switched on, and they need
    // their place in the tool bar before a click can reach them.
    preview_->setAdditionalChecked(true);
    QCoreApplication::processEvents();
    struct Step {
        QPushButton* button;
        const char* counter;
    };
    const Step steps[] = {{preview_->mirrorButton(), "m_iHMirrorClicked"},
                          {preview_->flipButton(), "m_iVMirrorClicked"},
                          {preview_->rotateLeftButton(), "m_iRotateLeftClicked"},
                          {preview_->rotateRightButton(), "m_iRotateRightClicked"}};
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.counter);
        input::click(s.button);
        EXPECT_EQ(stats->counter(s.counter), 1);
        // One signal for each click, counted across all four buttons: n is 4 after the loop.
        EXPECT_EQ(geometry.count(), ++n);
    }

    // Without a statistics object nothing is counted, and nothing fails.
    main_.stats = nullptr;
    input::click(preview_->mirrorButton());
    EXPECT_EQ(stats->counter("m_iHMirrorClicked"), 1);
    EXPECT_EQ(geometry.count(), n + 1);
}

// The two sides differ, 600 and 500, so an exchange is visible; a square picture would pass even
// if nothing were turned.
TEST_F(ImagePreview, RotatingASeriesExchangesItsSides) {
    initEngine(2);
    build();
    CExposureSeries* series = sizedSeries(600, 500, 300, 250);
    CExposure* e = series->m_exposures.first();
    e->m_iWidth = 600;
    e->m_iHeight = 500;
    e->m_iPreviewWidth = 300;
    e->m_iPreviewHeight = 250;
    // Allocate() takes no size of its own, so the exposure's full and preview sizes are set before
    // it.
    ASSERT_TRUE(e->Allocate());
    // Whatever the rotation prints is captured and dropped, which keeps it out of the test's
    // output.
    testing::internal::CaptureStdout();
    preview_->updateRotateLeft();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(series->m_iWidth, 500);
    EXPECT_EQ(series->m_iHeight, 600);
    EXPECT_EQ(e->m_iWidth, 500);
    EXPECT_EQ(e->m_iHeight, 600);
}

// Moves the mouse over a 2000 x 1500 preview buffer of a 4000 x 3000 picture and reads the texts
// in the status bar. preview mode decides whether the position is converted to the full size.
TEST_F(ImagePreview, StatusBarReportsTheFilePixelAndColour) {
    build();
    sizedSeries(4000, 3000, 2000, 1500, "a.jpg", 200, "X");
    CApplicationSettings::instance()->previewMode = true;
    ASSERT_EQ(MP_UI_GetPreviewDivisor(), 1);
    preview_->setPixmap(solidPixmap(2000, 1500, QColor(10, 20, 30)));
    // setPixmap centred the picture. Scrolled back to its corner, the small label coordinates used
    // below lie inside the visible part.
    hbar()->setValue(0);
    vbar()->setValue(0);

    input::move(preview_->label(), QPointF(10, 20));
    EXPECT_EQ(preview_->infoLabel()->text(), QString::fromUtf8("a.jpg - 4000x3000 Pixel (12.00 Abkürzung Megapixel)"));
    EXPECT_EQ(preview_->exifLabel()->text(), " - ISO 200 - X");
    EXPECT_EQ(preview_->positionCaption()->text(), "Position");
    // The full picture has twice the buffer's size, and the result is 2 x 10 + 1 = 21 and 2 x 20 +
    // 1 = 41.
    EXPECT_EQ(preview_->positionLabel()->text(), "(21,41) -");
    EXPECT_EQ(preview_->redLabel()->text(), "10");
    EXPECT_EQ(preview_->greenLabel()->text(), "20");
    EXPECT_EQ(preview_->blueLabel()->text(), "30");
    EXPECT_TRUE(preview_->redLabel()->styleSheet().contains("#ff3f3f"));
    EXPECT_EQ(preview_->colorSwatch()->styleSheet(),
              "QLabel { background: rgb(10, 20, 30); border: 1px solid; border-color: #6f6f7f; }");

    // Full size shown: the position is the pixmap pixel itself.
    CApplicationSettings::instance()->previewMode = false;
    input::move(preview_->label(), QPointF(30, 20));
    EXPECT_EQ(preview_->positionLabel()->text(), "(30,20) -");
    CApplicationSettings::instance()->previewMode = true;

    // Leaving the picture clears all eight.
    input::move(preview_->exifLabel(), QPointF(2, 2));
    for (QLabel* l : {preview_->infoLabel(), preview_->exifLabel(), preview_->positionCaption(),
                      preview_->positionLabel(), preview_->redLabel(), preview_->greenLabel(), preview_->blueLabel()})
        EXPECT_TRUE(l->text().isEmpty());
    EXPECT_TRUE(preview_->colorSwatch()->styleSheet().isEmpty());

    // Without ISO and model the Exif part is empty; ISO 0 still shows.
    sizedSeries(4000, 3000, 2000, 1500, "b.tif", -1, "");
    input::move(preview_->label(), QPointF(10.5, 20.5));
    EXPECT_TRUE(preview_->exifLabel()->text().isEmpty());
    sizedSeries(4000, 3000, 2000, 1500, "b.tif", 0, "");
    input::move(preview_->label(), QPointF(11.5, 20.5));
    EXPECT_EQ(preview_->exifLabel()->text(), " - ISO 0");

    // Without a series nothing changes.
    series_.reset();
    // The labels still hold the previous texts, so they are emptied first; only then does an empty
    // label show that the move wrote nothing.
    preview_->clearStatusBar();
    input::move(preview_->label(), QPointF(12.5, 20.5));
    EXPECT_TRUE(preview_->infoLabel()->text().isEmpty());
    EXPECT_TRUE(preview_->positionLabel()->text().isEmpty());
}

// Goes through sizes that would lead to a division by zero or an empty result: a buffer without
// width or height, a fit without a picture, an area of nothing and a label of width 0.
TEST_F(ImagePreview, OddSizesReportAndChangeNothing) {
    build();
    // A shown buffer without a size: no division, nothing written.
    for (const QSize s : {QSize(0, 1500), QSize(2000, 0), QSize(-1, -1)}) {
        sizedSeries(4000, 3000, s.width(), s.height());
        preview_->updateStatusBar(QPoint(10, 10), qRgb(1, 2, 3));
        EXPECT_TRUE(preview_->positionLabel()->text().isEmpty());
        EXPECT_TRUE(preview_->infoLabel()->text().isEmpty());
    }
    // A fit without a pixmap, or with an empty area, keeps the zoom.
    preview_->zoomSlider()->setValueSilently(150);
    preview_->fitToScreenClicked();
    EXPECT_EQ(preview_->zoom(), 150);
    preview_->setAutoFit(true);
    EXPECT_EQ(preview_->zoom(), 150);
    // Now there is a picture, which leaves the empty area as the one reason not to fit.
    preview_->setPixmap(solidPixmap(400, 300, Qt::gray));
    preview_->scrollArea()->setFixedSize(0, 0);
    preview_->fitToScreenClicked();
    EXPECT_EQ(preview_->zoom(), 150);

    // A label narrower than a pixel: a move over it reports nothing. Such a label cannot be hit through the
    // window, so the event goes to it directly.
    preview_->scrollArea()->setFixedSize(1000, 800);
    preview_->setPixmap(solidPixmap(1, 1000, Qt::gray));
    preview_->zoomSlider()->setValueSilently(5);
    // At 5 % the width is 0.05 pixels, cut to 0, while the height is still 50. The event at (0, 3)
    // is therefore within the height, and only the missing width can keep the signal back.
    preview_->resizeLabel(false);
    ASSERT_EQ(preview_->label()->width(), 0);
    QSignalSpy moves(preview_->label(), &_QPreviewLabel::moveSignal);
    QMouseEvent move(QEvent::MouseMove, QPointF(0, 3), QPointF(0, 3), QPointF(0, 3), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(preview_->label(), &move);
    EXPECT_EQ(moves.count(), 0);
}

// The static accessors must become null when the window takes the preview with it, because callers
// elsewhere hold no other sign that it is gone; preview_ itself is not touched after the reset.
TEST_F(ImagePreview, GlobalPointersFollowThePreview) {
    build();
    EXPECT_EQ(HDRImagePreview::instance(), preview_);
    EXPECT_EQ(HDRImagePreview::previewLabel(), preview_->label());
    EXPECT_EQ(PickerServices::previewLabel(), preview_->label());
    window_.reset();
    EXPECT_EQ(HDRImagePreview::instance(), nullptr);
    EXPECT_EQ(HDRImagePreview::previewLabel(), nullptr);
    EXPECT_EQ(PickerServices::previewLabel(), nullptr);
}

TEST_F(ImagePreview, FrameColourStylesTheArea) {
    build();
    // Setting the colour alone does not restyle the area: the default grey is expected until
    // updateFrameColor(true) switches the frame colour on.
    IExposure::setFrameColor(10, 20, 30);
    preview_->setPixmap(solidPixmap(40, 30, Qt::gray));
    EXPECT_TRUE(preview_->scrollArea()->styleSheet().contains("background-color: #808080"));
    preview_->updateFrameColor(true);
    EXPECT_TRUE(preview_->frameColorOn());
    EXPECT_EQ(preview_->scrollArea()->styleSheet(),
              "QScrollArea { border: 2px inset #808080; background-color: rgb(10, 20, 30); }");
    // The colour is static and outlives this window, so it is set to a neutral value for the tests
    // that follow.
    IExposure::setFrameColor(46, 46, 46);
}

} // namespace

#include "test_image_preview.moc"
