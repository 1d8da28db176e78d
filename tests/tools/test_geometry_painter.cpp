// The geometry painter dialog driven through its window: button states, slider edits written back on
// release, the reset question, keyboard moves that act only while the mouse is inside, the display
// strength menu and reopening for another picker.
#include "tools_support.h"

#include "gui/tools/geometry_painter.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/screen_seam.h"
#include "support/dialog_seam_double.h"
#include "support/grab_dir.h"

#include <QApplication>
#include <QMap>
#include <QMenu>
#include <QShortcut>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTimer>

#include <memory>

namespace oktest {
namespace {

// The keys of the shipped shortcut settings for the painter's group.
class ShortcutFactoryDouble : public IShortcutFactory {
public:
    void setGroup(const QString& g) override { group = g; }
    QShortcut* createShortcut(const QString& name, QWidget* parent, Qt::KeyboardModifiers modifiers) override {
        static const QMap<QString, int> keys = {
            {"deleteSelected", Qt::Key_Delete}, {"selectPrevious", Qt::Key_PageUp}, {"selectNext", Qt::Key_PageDown},
            {"displayNone", Qt::Key_1},         {"displaySelected", Qt::Key_2},     {"displayAll", Qt::Key_3},
            {"moveLeft", Qt::Key_Left},         {"moveRight", Qt::Key_Right},       {"moveUp", Qt::Key_Up},
            {"moveDown", Qt::Key_Down}};
        if (!keys.contains(name))
            return nullptr;
        auto* sc = new QShortcut(QKeySequence(QKeyCombination(modifiers, Qt::Key(keys.value(name)))), parent);
        sc->setContext(Qt::WindowShortcut);
        return sc;
    }
    QString group;
};

class GeometryPainterTest : public WidgetKitTest {
protected:
    void SetUp() override {
        WidgetKitTest::SetUp();
        ScreenSeam::overrideScreenSize(QSize(1920, 1080));
        SetToolImageSource(&picture);
        IDialogSeam::install(&seam);
        dialog = std::make_unique<CGeometryPainter>();
        picker = std::make_unique<HDRPositionPicker>(HDRPositionPicker::Geometry, "Geometrie");
    }
    void TearDown() override {
        dialog.reset();
        picker.reset();
        IDialogSeam::install(nullptr);
        SetToolImageSource(nullptr);
        ScreenSeam::overrideScreenSize(std::nullopt);
        WidgetKitTest::TearDown();
    }

    // Opens the dialog for the picker (the modal run ends at once) and shows it for the test to drive.
    // The main window answers every picker change by reprocessing and then updating the visible dialog.
    void open(HDRPositionPicker* p, const QString& title = "Tonwert") {
        QObject::connect(p, &HDRPositionPicker::valueUpdated, dialog.get(),
                         [this] { dialog->updateControlsIfVisible(); });
        QTimer::singleShot(0, dialog.get(), [this] { dialog->accept(); });
        dialog->exec(p, title);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->activateWindow();
        // Without a window manager the dialog may never be told it is active; the painting checks need only
        // its being shown, so this waits a moment for it at most.
        (void)QTest::qWaitForWindowActive(dialog.get());
    }
    QWindow* window() { return dialog->windowHandle(); }
    QPoint inWindow(QWidget* w, QPoint p = QPoint(-1, -1)) {
        return w->mapTo(dialog.get(), p == QPoint(-1, -1) ? w->rect().center() : p);
    }
    void click(QWidget* w, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(window(), b, Qt::NoModifier, inWindow(w));
    }
    QPushButton* button(const QString& icon) {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->icon().name() == icon || b->text() == icon)
                return b;
        return nullptr;
    }
    // The dialog's push buttons by their position in the button row.
    std::vector<QPushButton*> buttons() {
        std::vector<QPushButton*> v;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (!qobject_cast<HDRSlider*>(b->parentWidget()) && b->parentWidget() == dialog.get())
                v.push_back(b);
        std::sort(v.begin(), v.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        return v;
    }
    std::vector<HDRSlider*> sliders() {
        std::vector<HDRSlider*> v;
        for (HDRSlider* s : dialog->findChildren<HDRSlider*>())
            v.push_back(s);
        std::sort(v.begin(), v.end(), [](HDRSlider* a, HDRSlider* b) { return a->x() < b->x(); });
        return v;
    }
    void enter() {
        QCursor::setPos(dialog->geometry().center());
        QTest::mouseMove(window(), QPoint(5, 5));
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), dialog->mapToGlobal(QPointF(5, 5)));
        if (!dialog->isMouseInside())
            QApplication::sendEvent(dialog.get(), &e);
    }

    void leave() {
        QCursor::setPos(dialog->geometry().bottomRight() + QPoint(50, 50));
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(dialog.get(), &e);
    }

    ResultPictureDouble picture{600, 400};
    RecordingDialogSeam seam;
    std::unique_ptr<CGeometryPainter> dialog;
    std::unique_ptr<HDRPositionPicker> picker;
};

TEST_F(GeometryPainterTest, WindowShowsTheViewSlidersAndTenButtons) {
    open(picker.get(), "Dynamik");
    EXPECT_EQ(dialog->windowTitle(), "Geometry Painter");
    EXPECT_EQ(dialog->label()->size(), QSize(1344, 756));
    const auto s = sliders();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0]->name(), "Rundung");
    EXPECT_EQ(s[1]->name(), "Schärfe");
    EXPECT_EQ(s[2]->name(), "Stärke");
    EXPECT_EQ(buttons().size(), 10u);
    EXPECT_TRUE(dialog->windowModality() == Qt::WindowModal);
    EXPECT_EQ(dialog->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)->text(), "Dynamik");
    oktest::keepGrab(dialog->grab(), "t1-painter.png");
}

TEST_F(GeometryPainterTest, ButtonsFollowTheShapesInUseAndTheSelection) {
    open(picker.get());
    const auto b = buttons(); // Reset, Add+, Add-, Invert, Duplicate, Delete, None, Selected, All, Finish
    ASSERT_EQ(b.size(), 10u);
    auto enabled = [&] {
        std::vector<bool> v;
        for (int i = 0; i < 6; ++i)
            v.push_back(b[i]->isEnabled());
        for (HDRSlider* s : sliders())
            v.push_back(s->isEnabled());
        return v;
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true, false, false, false, false, false, false}));
    QSignalSpy written(picker.get(), &HDRPositionPicker::valueUpdated);
    click(b[1]);
    EXPECT_EQ(written.count(), 1);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, true, true, true, true, true}));
    const auto s = sliders();
    EXPECT_EQ(s[0]->value(), 50);
    EXPECT_EQ(s[1]->value(), 50);
    EXPECT_EQ(s[2]->value(), 100);
    float q[8];
    picker->getQuad(&q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &q[6], &q[7], 0);
    EXPECT_EQ(q[0], 1.0f);
    EXPECT_FLOAT_EQ(q[5], 1.0f);

    for (int i = 1; i < 32; ++i)
        click(b[i % 2 ? 2 : 1]);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, true, false, true, true, true, true}));
    picker->getQuad(&q[0], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 31);
    EXPECT_EQ(q[0], 2.0f);
}

// A tracking slider reports every step of a drag with controlUpdated() and its end with controlFinished()
// (the slider's own tests drive that with the mouse); the dialog follows each step in the shape and the
// view and writes the picker once, at the end.
TEST_F(GeometryPainterTest, SliderStepsUpdateTheShapeAndTheFinishWritesThePickerOnce) {
    open(picker.get());
    click(buttons()[1]);
    HDRSlider* intensity = sliders()[2];
    QSignalSpy written(picker.get(), &HDRPositionPicker::valueUpdated);
    CGeometry* shape = dialog->label()->shape(0);
    const qint64 firstView = dialog->label()->pixmap().cacheKey();
    std::vector<float> seen;
    for (int v : {90, 70, 40}) {
        intensity->setValueSilently(v);
        emit intensity->controlUpdated();
        seen.push_back(shape->value[CGeometry::Intensity].value());
    }
    EXPECT_EQ(seen, (std::vector<float>{0.9f, 0.7f, 0.4f}));
    EXPECT_NE(dialog->label()->pixmap().cacheKey(), firstView) << "the view follows every step";
    EXPECT_EQ(written.count(), 0);
    emit intensity->controlFinished();
    EXPECT_EQ(written.count(), 1);
    float stored = 0;
    picker->getQuad(nullptr, nullptr, nullptr, nullptr, nullptr, &stored, nullptr, nullptr, 0);
    EXPECT_FLOAT_EQ(stored, 0.4f);
}

// The same with the mouse on the intensity slider's handle. The slider styles only its groove (the gradient);
// its handle takes its size from the program's style sheet, without which a handle has no width and no press
// can ever take it. The program's slider handle rule is applied here as the program applies it.
TEST_F(GeometryPainterTest, DraggingTheIntensityHandleRedrawsContinuouslyAndWritesThePickerOnRelease) {
    struct ProgramSliderSheet {
        ProgramSliderSheet() {
            qApp->setStyleSheet("QSlider::handle:horizontal { width: 11px; margin: -5px 0px; border: 1px solid "
                                "#808080; border-radius: 3px; background: #a0a0a0; }");
        }
        ~ProgramSliderSheet() { qApp->setStyleSheet(QString()); }
    } sheet;
    open(picker.get());
    click(buttons()[1]);
    HDRSlider* intensity = sliders()[2];
    auto* groove = intensity->findChild<QSlider*>();
    ASSERT_NE(groove, nullptr);
    QStyleOptionSlider opt;
    opt.initFrom(groove);
    opt.orientation = Qt::Horizontal;
    opt.state |= QStyle::State_Horizontal;
    opt.minimum = groove->minimum();
    opt.maximum = groove->maximum();
    opt.sliderPosition = opt.sliderValue = groove->value();
    const QRect handle = groove->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, groove);
    ASSERT_GT(handle.width(), 0);

    QSignalSpy written(picker.get(), &HDRPositionPicker::valueUpdated);
    CGeometry* shape = dialog->label()->shape(0);
    const QPoint start = handle.center();
    input::press(groove, start);
    ASSERT_TRUE(groove->isSliderDown());
    std::vector<float> seen;
    std::vector<qint64> views{dialog->label()->pixmap().cacheKey()};
    for (int dx : {20, 50, 80}) {
        input::move(groove, start - QPoint(dx, 0));
        seen.push_back(shape->value[CGeometry::Intensity].value());
        views.push_back(dialog->label()->pixmap().cacheKey());
    }
    EXPECT_GT(seen[0], seen[1]);
    EXPECT_GT(seen[1], seen[2]);
    EXPECT_LT(seen[2], 0.7f);
    for (size_t i = 1; i < views.size(); ++i)
        EXPECT_NE(views[i], views[i - 1]) << "the view follows move " << i;
    EXPECT_EQ(written.count(), 0) << "nothing reaches the picker while the handle is held";
    input::release(groove, start - QPoint(80, 0));
    EXPECT_EQ(written.count(), 1);
    float stored = 0;
    picker->getQuad(nullptr, nullptr, nullptr, nullptr, nullptr, &stored, nullptr, nullptr, 0);
    EXPECT_FLOAT_EQ(stored, seen[2]);
}

TEST_F(GeometryPainterTest, ResetAsksAndOnlyYesRestoresThePickersDefaults) {
    picker->setQuad(1.0f, 0.1f, 0.1f, 0.5f, 0.5f, 0.8f, 0.3f, 0.3f, 4); // current, not default
    open(picker.get());
    EXPECT_TRUE(dialog->label()->shape(4)->inUse());
    QSignalSpy written(picker.get(), &HDRPositionPicker::valueUpdated);
    const auto b = buttons();
    seam.answer(IDialogSeam::Answer::Reject);
    click(b[0]);
    ASSERT_EQ(seam.of(RecordingDialogSeam::Kind::Question).size(), 1u);
    const auto q = seam.of(RecordingDialogSeam::Kind::Question)[0].question;
    EXPECT_EQ(q.title, "Alle Geometrien löschen");
    EXPECT_EQ(q.text, "Sollen alle Geometrien wirklich gelöscht werden?");
    EXPECT_EQ(q.acceptText, "Ja");
    EXPECT_EQ(q.rejectText, "Nein");
    EXPECT_EQ(written.count(), 0);
    EXPECT_TRUE(dialog->label()->shape(4)->inUse());

    seam.answer(IDialogSeam::Answer::Accept);
    click(b[0]);
    EXPECT_EQ(written.count(), 1);
    EXPECT_FALSE(dialog->label()->shape(4)->inUse());
    float d = -1;
    picker->getQuad(&d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 4);
    EXPECT_EQ(d, 0.0f);
}

TEST_F(GeometryPainterTest, MoveShortcutsActOnlyWhileTheMouseIsInside) {
    ShortcutFactoryDouble factory;
    dialog->createShortcuts(&factory);
    EXPECT_EQ(factory.group, "GeometryPainter");
    open(picker.get());
    click(buttons()[1]);
    CGeometry* shape = dialog->label()->shape(0);
    // The click entered the dialog; the cursor leaves it.
    leave();
    ASSERT_FALSE(dialog->isMouseInside());
    const QPoint before = shape->centre();

    // Outside: the shortcut is blocked.
    QTest::keyClick(window(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(shape->centre(), before);

    enter();
    ASSERT_TRUE(dialog->isMouseInside());
    QTest::keyClick(window(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(shape->centre(), before + QPoint(10, 0));
    QTest::keyClick(window(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(shape->centre(), before + QPoint(10, -5));
    QTest::keyClick(window(), Qt::Key_Left);
    EXPECT_EQ(shape->centre(), before + QPoint(9, -5));

    // Leaving the dialog (the cursor outside its geometry) blocks them again.
    leave();
    EXPECT_FALSE(dialog->isMouseInside());
    QTest::keyClick(window(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(shape->centre(), before + QPoint(9, -5));
}

TEST_F(GeometryPainterTest, StrengthMenuOnlyOnACheckedSelectedOrAllButton) {
    open(picker.get());
    const auto b = buttons();
    QStringList offered;
    QString checked;
    auto watchMenu = [&] {
        QTimer::singleShot(50, dialog.get(), [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions()) {
                    offered << a->text();
                    if (a->isChecked())
                        checked = a->text();
                }
                menu->close();
            }
        });
    };
    watchMenu();
    click(b[6], Qt::RightButton); // None: never a menu
    click(b[7], Qt::RightButton); // Selected, unchecked: no menu
    QTest::qWait(100);
    EXPECT_TRUE(offered.isEmpty());

    click(b[8]);
    EXPECT_EQ(dialog->displayMode(), 2);
    watchMenu();
    click(b[8], Qt::RightButton);
    QTest::qWait(100);
    EXPECT_EQ(offered, (QStringList{"Darstellung stark", "Darstellung normal", "Darstellung schwach"}));
    EXPECT_EQ(checked, "Darstellung normal");
}

TEST_F(GeometryPainterTest, ReopeningForAnotherPickerSelectsNothingAndKeepsModeAndStrength) {
    open(picker.get());
    click(buttons()[1]);
    click(buttons()[7]);
    EXPECT_EQ(dialog->displayMode(), 1);
    dialog->hide();
    HDRPositionPicker other(HDRPositionPicker::Geometry, "Geometrie");
    other.setQuad(2.0f, 0.2f, 0.2f, 0.5f, 0.5f, 1.0f, 0.4f, 0.4f, 0);
    other.setQuad(1.0f, 0.2f, 0.2f, 0.5f, 0.5f, 1.0f, 0.6f, 0.6f, 1);
    open(&other, "Other");
    EXPECT_EQ(dialog->label()->selectedIndex(), -1);
    EXPECT_EQ(dialog->label()->shape(0)->direction, 2);
    EXPECT_TRUE(dialog->label()->shape(1)->inUse());
    EXPECT_FALSE(dialog->label()->shape(2)->inUse());
    EXPECT_EQ(dialog->displayMode(), 1);
    EXPECT_FLOAT_EQ(dialog->displayStrength(), 0.5f);
    EXPECT_EQ(dialog->picker(), &other);
    dialog->hide();
}

TEST_F(GeometryPainterTest, NullPickerShowsNothingAndADestroyedPickerEndsTheDialog) {
    dialog->exec(nullptr, "x");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->picker(), nullptr);
    auto doomed = std::make_unique<HDRPositionPicker>(HDRPositionPicker::Geometry, "Geometrie");
    QTimer::singleShot(0, dialog.get(), [&] { doomed.reset(); });
    dialog->exec(doomed.get(), "x"); // returns once the picker is gone
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->picker(), nullptr);
    dialog->OnAddPos(); // no picker: nothing is edited
    EXPECT_FALSE(dialog->label()->shape(0)->inUse());
}

} // namespace
} // namespace oktest

