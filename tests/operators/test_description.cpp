// The operator description: the shipped resource (counts, titles, order, kernels the engine has), the slot
// contract of every offered operator, the reading rules on small fixtures, a missing or malformed
// description, the info text and "collapsibles.ini".
#include "operators_support.h"
#include "model/services/FolderHandle.h"

#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "gui/widgets/hdr_collapsible.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "gui/widgets/hdrslider.h"

#include <QComboBox>
#include <QDomDocument>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using oktest::DockTest;

// Reads the shipped description through the dock. Its 69 operators split into 9 for tonemapping
// and 60 for the filter browser, and the group titles must show those counts.
TEST_F(DockTest, ShippedDescriptionOffersItsOperatorsInCategoryOrder) {
    build();
    ASSERT_EQ(dock->m_vecOperatorTemplates.size(), 69u);
    EXPECT_EQ(dock->m_pOperatorPages->count(), 69);
    EXPECT_EQ(dock->m_arrOperatorControls.size(), 69);
    EXPECT_EQ(dock->m_pTonemappingGroup->titleLabel()->text(), "Tonemapping (9)");
    EXPECT_EQ(dock->m_pFilterGroup->titleLabel()->text(), "Post-Processing Filter (60/60)");
    EXPECT_EQ(dock->m_pChosenGroup->title(), QString::fromUtf8("gewählte Filter (0/0)"));
    EXPECT_TRUE(dock->m_pTonemappingGroup->isHidden());
    EXPECT_EQ(dock->m_pTonemappingList->height(), 159);
    EXPECT_EQ(dock->m_pTonemappingList->minimumHeight(), 159);

    // The browser: the six categories one after the other, each sorted by label without regard to case.
    std::vector<int> types;
    // Each browser row carries its operator's id. operatorIndex() turns that id into a template
    // index, from which the category is read.
    QStringList labels;
    for (int i = 0; i < dock->m_pFilterList->count(); ++i) {
        QListWidgetItem* item = dock->m_pFilterList->item(i);
        const int t = dock->operatorIndex(item->data(Qt::UserRole).toUInt());
        ASSERT_GE(t, 0);
        types.push_back(dock->m_vecOperatorTemplates[size_t(t)].eType);
        labels << item->text();
    }
    // Comparing neighbours is enough to prove the whole order: the category may not fall from one
    // row to the next. Within a category the later label may not sort before the earlier one,
    // which still allows equal labels.
    for (size_t i = 1; i < types.size(); ++i) {
        ASSERT_LE(types[i - 1], types[i]) << "row " << i;
        if (types[i - 1] == types[i]) {
            EXPECT_FALSE(lessThanIgnoringCase(labels[int(i)], labels[int(i) - 1])) << labels[int(i)].toStdString();
        }
    }
    // The browser starts with category 1 and ends with category 6, so the tonemapping operators,
    // which have their own list, do not appear in it.
    EXPECT_EQ(types.front(), 1);
    EXPECT_EQ(types.back(), 6);
    // The six category buttons start checked, which is why the title counts 60 of 60 as shown.
    for (QPushButton* b : {dock->m_pFilterEnhanceButton, dock->m_pFilterGeometryButton, dock->m_pFilterExposureButton,
                           dock->m_pFilterColorizeButton, dock->m_pFilterSmoothButton, dock->m_pFilterArtisticButton})
        EXPECT_TRUE(b->isChecked());
    EXPECT_FALSE(dock->m_pFilterPanoramaButton->isChecked());
    for (QPushButton* b : {dock->m_pFilterAllButton, dock->m_pFilterNoneButton, dock->m_pFilterPanoramaButton,
                           dock->m_pStackAllActiveButton, dock->m_pRadiusDisplayButton})
        EXPECT_TRUE(b->isHidden());
}

// The resource as a whole, read as a file independently of the dock so that the descriptions it never offers
// count too: 140 descriptions, of which those hidden and those of version 4 are exactly the ones named here and
// the other 69 are offered. Every kernel it names runs (the engine's name table has it), except Superquadric,
// which the engine does not compute.
TEST(ShippedDescription, HoldsEveryDescriptionAndNamesOnlyKernelsOfTheEngine) {
    QFile file(HDRPostProcessingDockWidget::kDescriptionPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    QString message;
    ASSERT_TRUE(doc.setContent(&file, &message)) << message.toStdString();
    ASSERT_FALSE(doc.doctype().isNull()) << "the description carries its internal DTD";

    // Kernel names without their common prefix. A description that is both hidden and of version
    // 4, such as ColorEnhance, belongs in this list and not in the next one.
    const QStringList kHidden = QString(
        "ColorEnhance SkySmooth XFlip YFlip Greyscale LocalWhitebalance ChromaticAberration GammaColor "
        "ColorIntensity ColorMix ColorTemperature HSL HueShift HueExpose ColorLightShadow Whitebalance "
        "ColorBalance AddReflector ColorPalette C64 Daytime Yeartime ColorContrast RedEyes SinCity InvSinCity "
        "Popart Psycho Superquadric").split(' ');
    const QStringList kVersion4 = QString(
        "HDSharpen HDLumSharpen DeNoiseVariance DeNoiseIterative DeNoiseHD DeNoiseLumHD Erode Dilate Doppler "
        "AddFrame Perspective ChromaticMove WeighedBW StructureTone StructureDust StructureLight StructureDouble "
        "StructureProjection StructureVignette StructureStone Polfilter ManualRGBpoint NeonLight ColorSmooth "
        "BokehBlur SoftRGBContrast SoftRelief TiltShift UnderWater WaveDistort StructureFilmframe TiltFog Stars "
        "Moon LensFlare Rain Regenbogen Mandelbrot Snow AirBubbles SoapBubbles PolarLight").split(' ');
    // Guards the lists themselves: 29 hidden, 42 of version 4 and 69 offered add up to the 140
    // descriptions checked below.
    ASSERT_EQ(kHidden.size(), 29);
    ASSERT_EQ(kVersion4.size(), 42);

    QStringList hidden, version4, offered, kernels;
    for (QDomElement op = doc.documentElement().firstChildElement("operator"); !op.isNull();
         op = op.nextSiblingElement("operator")) {
        const QString kernel = op.attribute("kernel");
        ASSERT_TRUE(kernel.startsWith("MP_calcPixel")) << kernel.toStdString();
        kernels << kernel;
        // The prefix "MP_calcPixel" has 12 characters, so "MP_calcPixelXFlip" leaves "XFlip". The
        // assertion above makes the cut valid.
        const QString name = kernel.mid(12);
        // Visibility is tested before the version, so each description falls into exactly one
        // list. The limit is the dock's own: versions up to 3 are offered.
        if (op.attribute("visible") != "1")
            hidden << name;
        else if (op.attribute("version").toInt() > 3)
            version4 << name;
        else
            offered << name;
        // Superquadric is the one name without a kernel (and is among the hidden ones).
        if (name == "Superquadric")
            EXPECT_EQ(MP_FindKernel(kernel.toLatin1().constData()), nullptr);
        else
            EXPECT_NE(MP_FindKernel(kernel.toLatin1().constData()), nullptr) << kernel.toStdString();
    }
    EXPECT_EQ(kernels.size(), 140);
    // removeDuplicates() returns how many entries it took out, so 0 means the names were unique.
    // It changes the list, which is why the size is checked first.
    EXPECT_EQ(kernels.removeDuplicates(), 0) << "each kernel is described once";
    EXPECT_EQ(offered.size(), 69);
    // Takes its list by value and sorts the copy, so the comparisons below ignore the order in the
    // resource and show missing and extra names alike.
    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    EXPECT_EQ(sorted(hidden), sorted(kHidden));
    EXPECT_EQ(sorted(version4), sorted(kVersion4));
}

// The slots addNewOperator makes for every offered operator: kinds and count in the kernel's slot order, and
// each slider's default within one step of its range. NAN marks a slider whose default the kernel leaves open.
struct SlotRow {
    const char* kernel;
    // Slot kinds as SParameter's eType: 0 slider, 1 position, 2 spline, 3 colour, 4 line, 5 combo,
    // 6 geometry. Saved values are found by slot number, so the order is part of the contract.
    std::vector<int> kinds;
    // One default per slot of kind 0, in slot order. Sliders come before the other kinds, so entry
    // k is also parameter k.
    std::vector<float> sliders;
    std::vector<float> line = {0.45f, 0.5f, 0.55f, 0.5f}; // the default stroke of a line control
    std::vector<float> position = {0.5f, 0.5f};           // where a position control starts
};
// GoogleTest calls this to print a failing case by its kernel's name instead of as raw bytes.
void PrintTo(const SlotRow& r, std::ostream* os) { *os << r.kernel; }

// NaN is unequal to itself, so a reader of the table must look for it with isnan() and not with
// ==.
constexpr float kOpen = NAN;
// Five sliders, a spline, a combo and a geometry: the layout shared by the tonemapping rows. It
// stands above the table because the table copies it during start-up.
const std::vector<int> kTone = {0, 0, 0, 0, 0, 2, 5, 6};

// Rows leave out trailing fields that have the usual values. An empty line list is allowed where
// the row has no slot of kind 4, since the test reads four numbers from it otherwise. TiltColor is
// a row that gives its own stroke.
const SlotRow kSlotRows[] = {
    {"MP_calcPixelTMfattal", kTone, {0.5f, 0.65f, 0.25f, 0.5f, 0.0f}},
    {"MP_calcPixelTMmeanlog", kTone, {0.5f, 0.701f, 0.25f, 0.5f, 0.0f}},
    {"MP_calcPixelTMmeanexp", kTone, {0.5f, 0.701f, 0.25f, 0.5f, 0.0f}},
    {"MP_calcPixelTMsigmoid", kTone, {0.5f, 0.701f, 0.25f, 0.4f, 0.0f}},
    {"MP_calcPixelTMmeandiff", kTone, {0.5f, 0.701f, 0.25f, 0.6f, 0.1f}},
    {"MP_calcPixelTMmeanlin", kTone, {0.5f, 0.701f, 0.25f, 0.25f, 0.0f}},
    {"MP_calcPixelTMgradlum", kTone, {0.5f, 0.601f, 0.25f, 0.5f, 0.0f}},
    {"MP_calcPixelTMconstgradlum", kTone, {0.5f, 0.601f, 0.25f, 0.5f, 0.0f}},
    {"MP_calcPixelTMlummeangrad", kTone, {0.5f, 0.401f, 0.25f, 0.5f, 0.0f}},
    {"MP_calcPixelEnhance", {0, 0, 0, 2, 5, 6}, {0.7f, 0.6f, 0.1f}},
    {"MP_calcPixelSharpen", {0, 2, 5, 6}, {0.5f}},
    {"MP_calcPixelDeNoiseAverage", {0, 2, 5, 6}, {0.1f}},
    {"MP_calcPixelDeNoiseMedian", {0, 2, 5, 6}, {0.5f}},
    {"MP_calcPixelDeNoiseMinMax", {0, 2, 5, 6}, {0.5f}},
    {"MP_calcPixelDirSharpen", {0, 4, 2, 5, 6}, {0.5f}},
    {"MP_calcPixelRemoveArtifacts", {0, 0, 0, 5, 6}, {0.3f, 0.3f, 0.0f}},
    {"MP_calcPixelLensCorrection", {0, 1, 5, 6}, {0.2f}},
    {"MP_calcPixelHorizon", {0, 0, 1, 5, 6}, {0.5f, 0.0f}},
    {"MP_calcPixelRotate", {0, 0, 0, 1, 5, 6}, {0.5f, 0.5f, 0.0f}},
    {"MP_calcPixelMagnet", {0, 0, 0, 1, 5, 6}, {0.25f, 0.5f, 0.0f}},
    {"MP_calcPixelAirbag", {0, 0, 1, 5, 6}, {0.25f, 0.0f}},
    {"MP_calcPixelTwirl", {0, 0, 0, 1, 5, 6}, {0.5f, 0.55f, 0.0f}},
    {"MP_calcPixelautomaticbwpoint", {5, 6}, {}},
    {"MP_calcPixelBasicTools", {0, 0, 0, 2, 5, 6}, {0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelLightShadow", {0, 0, 0, 0, 5, 6}, {1.0f, 0.0f, 0.5f, 0.5f}},
    {"MP_calcPixelmanualbwpoint", {0, 0, 5, 6}, {0.0f, 1.0f}},
    {"MP_calcPixelpercentbwpoint", {0, 0, 0, 5, 6}, {0.0f, 0.5f, 1.0f}},
    {"MP_calcPixelVignette", {0, 0, 0, 1, 3, 5, 6}, {0.45f, 0.1f, 0.5f}},
    {"MP_calcPixelGradationLagrange", {2, 5, 6}, {}},
    {"MP_calcPixelAddGrain", {0, 0, 2, 5, 6}, {0.5f, 0.1f}},
    {"MP_calcPixelBleachBypass", {0, 0, 2, 5, 6}, {0.25f, 0.5f}},
    {"MP_calcPixelLocalContrast", {0, 0, 2, 5, 6}, {kOpen, kOpen}},
    {"MP_calcPixelLocalContour", {0, 0, 2, 5, 6}, {kOpen, kOpen}},
    {"MP_calcPixelBlackWhite", {0, 0, 2, 5, 6}, {0.5f, 0.5f}},
    {"MP_calcPixelVeilingGlare", {0, 0, 2, 5, 6}, {0.75f, 0.5f}},
    {"MP_calcPixelLightTuner", {0, 0, 1, 5, 6}, {0.5f, 0.5f}, {}, {0.4f, 0.4f}},
    {"MP_calcPixelCenterLight", {0, 0, 0, 1, 5, 6}, {0.6f, 0.4f, 0.5f}},
    {"MP_calcPixelSoftContrast", {0, 0, 2, 5, 6}, {0.5f, 0.75f}},
    {"MP_calcPixelColorTint", {0, 2, 5, 6}, {kOpen}},
    {"MP_calcPixelTiltColor", {0, 0, 4, 3, 5, 6}, {0.5f, 0.5f}, {0.1f, 0.4f, 0.9f, 0.6f}},
    {"MP_calcPixelImageBloom", {0, 0, 0, 2, 5, 6}, {kOpen, kOpen, 0.387097f}},
    {"MP_calcPixelImageSmooth", {0, 0, 2, 5, 6}, {0.5f, 0.25f}},
    {"MP_calcPixelChannelSmooth", {0, 0, 0, 0, 5, 6}, {0.5f, 0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelFocus", {0, 0, 1, 5, 6}, {0.75f, 0.5f}},
    {"MP_calcPixelRadialBlur", {0, 0, 5, 6}, {0.5f, 0.6f}},
    {"MP_calcPixelWarp", {0, 0, 1, 2, 5, 6}, {0.5f, 0.8f}},
    {"MP_calcPixelDirBlur", {0, 4, 2, 5, 6}, {0.5f}},
    {"MP_calcPixelOilpaint", {0, 5, 6}, {0.25f}},
    {"MP_calcPixelArtworkEnhance", {0, 0, 5, 6}, {0.5f, 0.5f}},
    {"MP_calcPixelWaxPaint", {0, 0, 1, 5, 6}, {0.5f, 0.5f}, {}, {0.4f, 0.4f}},
    {"MP_calcPixelPlastics", {0, 0, 1, 5, 6}, {0.5f, 0.6f}, {}, {0.75f, 0.25f}},
    {"MP_calcPixelColorSolarize", {0, 5, 6}, {kOpen}},
    {"MP_calcPixelPosterize", {0, 5, 6}, {0.48f}},
    // The texture reliefs and the cube mosaic: a light source starts up and to the left.
    {"MP_calcPixelGlasStruct", {0, 0, 1, 5, 6}, {0.5f, 0.5f}, {}, {0.25f, 0.25f}},
    {"MP_calcPixelStructureCloth", {0, 0, 0, 0, 5, 6}, {0.0f, 0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelStructureCrack", {0, 0, 0, 0, 5, 6}, {0.0f, 0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelStructurePaper", {0, 0, 0, 3, 5, 6}, {0.0f, 0.5f, 0.5f}},
    {"MP_calcPixelStructureMetal", {0, 0, 0, 0, 1, 5, 6}, {0.0f, 0.5f, 0.5f, 0.5f}, {}, {0.25f, 0.25f}},
    {"MP_calcPixelStructurePuzzle", {0, 0, 0, 1, 5, 6}, {0.0f, 0.5f, 0.5f}, {}, {0.25f, 0.25f}},
    {"MP_calcPixelCubify", {0, 0, 0, 2, 5, 6}, {0.5f, 0.5f, 0.25f}},
    {"MP_calcPixelHistogramEqualize", {0, 5, 6}, {0.5f}},
    {"MP_calcPixelNegative", {5, 6}, {}},
    {"MP_calcPixelSepia", {2, 3, 5, 6}, {}},
    {"MP_calcPixelBorder", {0, 0, 3, 5, 6}, {0.4f, 0.05f}},
    // The drawing, painterly and bubble operators; their light sources start where the kernels expect them.
    {"MP_calcPixelComicPaint", {0, 0, 0, 0, 3, 5, 6}, {0.5f, 0.2f, 0.15f, 0.48f}},
    {"MP_calcPixelPencilPaint", {0, 0, 2, 5, 6}, {0.75f, 0.5f}},
    {"MP_calcPixelPainting", {0, 0, 5, 6}, {0.5f, 0.5f}},
    {"MP_calcPixelOelbild", {0, 0, 0, 1, 5, 6}, {0.2f, 0.5f, 0.3f}, {}, {0.2f, 0.2f}},
    {"MP_calcPixelBubble", {0, 0, 1, 5, 6}, {0.25f, 0.5f}, {}, {0.65f, 0.35f}},
};

// The table suites read the shipped description's dock, whose every operator page is built with it: the cases
// of one suite share one dock. Each case loads a stack of its own and reads only its own kernel's page, which no
// other case touches.
class SharedDockTest : public DockTest {
protected:
    // The window goes first, while the stack its dock last loaded still exists. An empty s_window
    // also makes the next suite that derives from this class build a dock of its own.
    static void TearDownTestSuite() {
        s_window.reset();
        s_stack.reset();
    }
    // The suite's dock in its shown window, built by the first case; the stack a case loads into it.
    HDRPostProcessingDockWidget* sharedDock() {
        // GoogleTest makes a new fixture object for each case, so the window is moved into a
        // static member to survive the first one. The dock pointer must be set again in each case,
        // because it is a member of that new object.
        if (!s_window) {
            build();
            s_window = std::move(window);
            s_dock = dock;
        }
        dock = s_dock;
        return dock;
    }
    // Each case gets a stack without operators, which is what makes the check for exactly one
    // operator after an add meaningful.
    CPostProcessing& freshStack() {
        auto stack = std::make_unique<CPostProcessing>();
        sharedDock()->loadPostProcessing(stack.get());
        s_stack = std::move(stack); // the dock holds the new stack before the last one goes
        return *s_stack;
    }

private:
    static std::unique_ptr<QMainWindow> s_window;
    // Does not own the dock and is valid just while s_window is set, so sharedDock() tests the
    // window and not this pointer.
    static HDRPostProcessingDockWidget* s_dock;
    static std::unique_ptr<CPostProcessing> s_stack;
};
std::unique_ptr<QMainWindow> SharedDockTest::s_window;
HDRPostProcessingDockWidget* SharedDockTest::s_dock = nullptr;
std::unique_ptr<CPostProcessing> SharedDockTest::s_stack;

class SlotContract : public SharedDockTest, public testing::WithParamInterface<SlotRow> {};

// Adds the operator as a user would, through its browser item, and compares the new instance with
// the row: first the kinds in order, then the start values of each kind.
TEST_P(SlotContract, NewInstanceHasTheKernelsSlots) {
    const SlotRow& row = GetParam();
    CPostProcessing& stack = freshStack();
    QListWidgetItem* item = browserItem(row.kernel);
    ASSERT_NE(item, nullptr) << "offered";
    ASSERT_NE(dock->addNewOperator(item), nullptr);
    ASSERT_EQ(stack.m_operators.size(), 1u);
    // A reference into the stack's operator list. It stays valid because nothing more is added in
    // this test.
    const SOperator& op = stack.m_operators[0];
    EXPECT_EQ(op.Kernel, row.kernel);
    std::vector<int> kinds;
    for (const SParameter& p : op.parameters)
        kinds.push_back(p.eType);
    EXPECT_EQ(kinds, row.kinds);

    const SOperatorControls& c = dock->m_arrOperatorControls[templateOf(row.kernel)];
    ASSERT_EQ(size_t(c.sliders.size()), row.sliders.size());
    for (size_t k = 0; k < row.sliders.size(); ++k) {
        const HDRSlider* s = c.sliders[int(k)];
        // Two separate checks: the instance must take the slider's default exactly, while the
        // table may differ by one step because a slider holds whole numbers.
        EXPECT_EQ(op.parameters[k].pfValues[0], s->relativeDefaultValue()) << "slider " << k;
        if (std::isnan(row.sliders[k]))
            continue;
        // One step of the slider as a share of its range: a slider from 0 to 100 gives 0.01. The
        // lower bound of 1 avoids a division by zero for a slider without a range.
        const float step = 1.0f / float(std::max(1, s->maximum() - s->minimum()));
        EXPECT_NEAR(op.parameters[k].pfValues[0], row.sliders[k], step + 1e-6f) << "slider " << k;
    }
    for (size_t k = 0; k < op.parameters.size(); ++k) {
        const SParameter& p = op.parameters[k];
        if (p.eType == 1) { // positions start where the description places them
            EXPECT_FLOAT_EQ(p.pfValues[0], row.position[0]);
            EXPECT_FLOAT_EQ(p.pfValues[1], row.position[1]);
        } else if (p.eType == 4) { // a line starts as the stroke its description gives
            for (int i = 0; i < 4; ++i)
                EXPECT_FLOAT_EQ(p.pfValues[i], row.line[size_t(i)]) << "line value " << i;
        } else if (p.eType == 5) {
            EXPECT_EQ(p.pfValues[0], 0.0f);
            EXPECT_EQ(p.pfValues[1], 100.0f);
        } else if (p.eType == 6) {
            for (float v : p.pfValues)
                ASSERT_EQ(v, 0.0f) << "a new instance has no shapes";
        }
    }

    // With OK_GRAB_DIR set, the operator's page is kept as a picture.
    const QString grabs = qEnvironmentVariable("OK_GRAB_DIR");
    if (!grabs.isEmpty()) {
        QWidget* page = dock->m_pOperatorPages->widget(templateOf(row.kernel));
        dock->m_pOperatorPages->setCurrentWidget(page);
        // Lets the page be shown and laid out before it is drawn into the picture.
        QCoreApplication::processEvents();
        page->grab().save(grabs + "/pp_page_" + QString(row.kernel + 12) + ".png");
    }
}

INSTANTIATE_TEST_SUITE_P(Offered, SlotContract, testing::ValuesIn(kSlotRows),
                         [](const testing::TestParamInfo<SlotRow>& info) {
                             // The kernel's name without its prefix serves as the case name.
                             // GoogleTest accepts only letters, digits and underscores there, and
                             // the names must differ from each other.
                             return std::string(info.param.kernel + 12);
                         });

// Descriptions the dock reads but never offers (hidden, or of a version above 3): each still carries its kernel's
// slots in order, so a preset that names the kernel finds the layout it was saved with. Kinds as SParameter's
// eType, taken from the elements in the order the pages build slots: slider, position, line, spline, colour,
// combo, geometry.
struct UnofferedRow {
    const char* kernel;
    // Visibility and version are kept as text because they are compared with the attributes as
    // written in the file.
    const char* visible;
    const char* version;
    std::vector<int> kinds;
    std::vector<float> sliders;
    // Indices into the row's sliders, not slot numbers of other kinds. {0} means the first slider.
    std::vector<int> hidden = {};   // sliders the page keeps but does not show
    std::vector<int> textured = {}; // sliders that choose a texture slot
};
void PrintTo(const UnofferedRow& r, std::ostream* os) { *os << r.kernel; }

// An example: BokehBlur has six sliders, a combo and a geometry, and its first slider chooses a
// texture. DeNoiseIterative also marks slider 0, but as hidden, so the layout keeps a slot for it.
const UnofferedRow kUnofferedRows[] = {
    {"MP_calcPixelAddFrame", "1", "4", {0, 1, 5, 6}, {0.9f}},
    {"MP_calcPixelPerspective", "1", "4", {0, 0, 0, 1, 5, 6}, {0.5f, 0.5f, 0.0f}},
    {"MP_calcPixelWaveDistort", "1", "4", {0, 0, 0, 0, 0, 2, 5, 6}, {0.3f, 0.3f, 0.3f, 0.3f, 0.0f}},
    {"MP_calcPixelManualRGBpoint", "1", "4", {0, 0, 0, 0, 0, 0, 5, 6}, {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}},
    {"MP_calcPixelChromaticMove", "1", "4", {0, 0, 0, 0, 1, 5, 6}, {0.3f, 1.0f, 0.0f, 0.0f}},
    {"MP_calcPixelColorEnhance", "0", "4", {0, 0, 0, 3, 5, 6}, {0.7f, 0.5f, 0.2f}},
    {"MP_calcPixelDeNoiseHD", "1", "4", {0, 0, 2, 5, 6}, {0.3f, 0.223f}},
    {"MP_calcPixelDeNoiseLumHD", "1", "4", {0, 0, 2, 5, 6}, {0.3f, 0.223f}},
    {"MP_calcPixelHDSharpen", "1", "4", {0, 0, 2, 5, 6}, {0.5f, 0.223f}},
    {"MP_calcPixelHDLumSharpen", "1", "4", {0, 0, 2, 5, 6}, {0.5f, 0.223f}},
    {"MP_calcPixelColorContrast", "0", "4", {0, 0, 2, 5, 6}, {0.2f, 0.5f}},
    {"MP_calcPixelColorLightShadow", "0", "0", {0, 0, 5, 6}, {0.5f, 0.5f}},
    {"MP_calcPixelWhitebalance", "0", "0", {3, 5, 6}, {}},
    {"MP_calcPixelHSL", "0", "0", {0, 0, 0, 2, 5, 6}, {0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelHueShift", "0", "0", {0, 0, 0, 0, 0, 0, 5, 6}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelHueExpose", "0", "0", {0, 0, 0, 0, 0, 0, 5, 6}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelColorPalette", "0", "0", {0, 0, 0, 0, 0, 0, 0, 0, 5, 6},
     {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelSinCity", "0", "0", {2, 3, 5, 6}, {}},
    {"MP_calcPixelInvSinCity", "0", "0", {2, 3, 5, 6}, {}},
    {"MP_calcPixelErode", "1", "4", {0, 0, 2, 5, 6}, {0.223f, 0.3f}},
    {"MP_calcPixelDilate", "1", "4", {0, 0, 2, 5, 6}, {0.223f, 0.3f}},
    {"MP_calcPixelDoppler", "1", "4", {0, 0, 2, 5, 6}, {0.223f, 0.3f}},
    {"MP_calcPixelSoftRGBContrast", "1", "4", {0, 0, 2, 5, 6}, {0.5f, 0.5f}},
    {"MP_calcPixelNeonLight", "1", "4", {0, 0, 0, 3, 5, 6}, {0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelTiltShift", "1", "4", {0, 0, 0, 4, 5, 6}, {0.35f, 0.5f, 0.5f}},
    {"MP_calcPixelTiltFog", "1", "4", {0, 0, 0, 4, 3, 5, 6}, {0.5f, 0.8f, 0.9f}},
    {"MP_calcPixelBokehBlur", "1", "4", {0, 0, 0, 0, 0, 0, 5, 6}, {0.0f, 0.5f, 0.5f, 0.25f, 0.5f, 0.5f}, {}, {0}},
    {"MP_calcPixelDeNoiseVariance", "1", "4", {0, 0, 2, 5, 6}, {0.2f, 0.25f}},
    {"MP_calcPixelDeNoiseIterative", "1", "4", {0, 0, 0, 2, 5, 6}, {0.2f, 0.334f, 0.25f}, {0}},
    {"MP_calcPixelColorSmooth", "1", "4", {0, 0, 3, 5, 6}, {0.5f, 0.5f}},
    {"MP_calcPixelSkySmooth", "0", "4", {0, 0, 3, 5, 6}, {0.25f, 0.5f}, {0}},
    {"MP_calcPixelStructureStone", "1", "4", {0, 0, 0, 0, 0, 1, 5, 6}, {0.0f, 0.5f, 0.5f, 0.5f, 0.5f}, {}, {0}},
    {"MP_calcPixelStructureDust", "1", "4", {0, 0, 0, 0, 0, 1, 5, 6}, {0.0f, 0.5f, 0.5f, 0.5f, 0.5f}, {}, {0}},
    {"MP_calcPixelWeighedBW", "1", "4", {0, 5, 6}, {0.5f}},
    {"MP_calcPixelPolfilter", "1", "4", {0, 0, 0, 5, 6}, {0.5f, 0.75f, 0.75f}},
    {"MP_calcPixelGammaColor", "0", "0", {0, 0, 0, 5, 6}, {0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelColorBalance", "0", "0", {0, 0, 0, 5, 6}, {0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelYeartime", "0", "0", {0, 5, 6}, {0.5f}},
    {"MP_calcPixelPopart", "0", "0", {0, 0, 0, 0, 0, 5, 6}, {0.12f, 0.5f, 0.5f, 0.0f, 1.0f}},
    {"MP_calcPixelPsycho", "0", "0", {0, 0, 0, 2, 5, 6}, {0.5f, 0.5f, 0.25f}},
    {"MP_calcPixelC64", "0", "0", {0, 5, 6}, {0.2222f}},
    {"MP_calcPixelLocalWhitebalance", "0", "0", {0, 0, 5, 6}, {0.5f, 0.5f}},
    {"MP_calcPixelChromaticAberration", "0", "0", {0, 0, 5, 6}, {0.4f, 0.5f}, {0}},
    // The overlays: textures placed over the picture, light, sky, weather and sprites. The texture kinds choose
    // their slot with the first slider, the mask curve follows the position.
    {"MP_calcPixelStructureTone", "1", "4", {0, 0, 0, 0, 0, 0, 0, 2, 5, 6},
     {0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {}, {0}},
    {"MP_calcPixelStructureLight", "1", "4", {0, 0, 0, 0, 1, 2, 5, 6}, {0.0f, 0.5f, 0.5f, 0.5f}, {}, {0}},
    {"MP_calcPixelStructureDouble", "1", "4", {0, 0, 0, 0, 1, 2, 5, 6}, {0.0f, 0.5f, 0.5f, 0.5f}, {}, {0}},
    {"MP_calcPixelStructureFilmframe", "1", "4", {0, 0, 5, 6}, {0.0f, 0.5f}, {}, {0}},
    {"MP_calcPixelStructureProjection", "1", "4", {0, 0, 0, 0, 5, 6}, {0.0f, 0.5f, 0.5f, 0.5f}, {}, {0}},
    {"MP_calcPixelStructureVignette", "1", "4", {0, 0, 0, 1, 5, 6}, {0.0f, 0.5f, 0.5f}, {}, {0}},
    {"MP_calcPixelLensFlare", "1", "4", {0, 0, 1, 5, 6}, {0.5f, 0.5f}},
    {"MP_calcPixelRegenbogen", "1", "4", {0, 0, 0, 0, 0, 1, 5, 6}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelPolarLight", "1", "4", {0, 0, 0, 0, 4, 3, 5, 6}, {0.5f, 0.5f, 0.5f, 0.3f}},
    // The horizon is slot 3 and the sky colour slot 4.
    {"MP_calcPixelStars", "1", "4", {0, 0, 0, 1, 3, 5, 6}, {0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelMoon", "1", "4", {0, 0, 0, 0, 0, 1, 5, 6}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelRain", "1", "4", {0, 0, 0, 0, 5, 6}, {0.5f, 0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelSnow", "1", "4", {0, 0, 0, 5, 6}, {0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelAirBubbles", "1", "4", {0, 0, 0, 0, 1, 5, 6}, {0.5f, 0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelSoapBubbles", "1", "4", {0, 0, 0, 0, 1, 5, 6}, {0.5f, 0.5f, 0.5f, 0.5f}},
    // The flips, the colour looks and the fractal: Greyscale's six weights,
    // the temperature at its nearly neutral 6485 K, the fractal's start-up picture as its defaults.
    {"MP_calcPixelXFlip", "0", "0", {5, 6}, {}},
    {"MP_calcPixelYFlip", "0", "0", {5, 6}, {}},
    {"MP_calcPixelGreyscale", "0", "0", {0, 0, 0, 0, 0, 0, 5, 6}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {"MP_calcPixelColorIntensity", "0", "0", {0, 2, 5, 6}, {0.5f}},
    {"MP_calcPixelColorMix", "0", "0", {0, 3, 5, 6}, {0.5f}},
    {"MP_calcPixelColorTemperature", "0", "0", {0, 2, 5, 6}, {0.353851852f}},
    {"MP_calcPixelDaytime", "0", "0", {0, 2, 5, 6}, {0.5f}},
    {"MP_calcPixelRedEyes", "0", "0", {0, 5, 6}, {0.5f}},
    {"MP_calcPixelSuperquadric", "0", "0", {5, 6}, {}},
    {"MP_calcPixelUnderWater", "1", "4", {0, 5, 6}, {0.5f}},
    {"MP_calcPixelMandelbrot", "1", "4", {0, 0, 0, 1, 3, 5, 6}, {0.0241f, 0.0f, 0.25f}},
};

class UnofferedDescription : public SharedDockTest, public testing::WithParamInterface<UnofferedRow> {};

// Since the dock drops these descriptions, the test reads their slots straight from the XML and
// asks the dock just whether it leaves the kernel out.
TEST_P(UnofferedDescription, CarriesTheKernelsSlotsButIsNotOffered) {
    const UnofferedRow& row = GetParam();
    QFile file(HDRPostProcessingDockWidget::kDescriptionPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&file));
    QDomElement op = doc.documentElement().firstChildElement("operator");
    // Stops at the first element with this kernel or at a null element when there is none, which
    // the assertion below reports.
    while (!op.isNull() && op.attribute("kernel") != row.kernel)
        op = op.nextSiblingElement("operator");
    ASSERT_FALSE(op.isNull()) << "described";
    EXPECT_EQ(op.attribute("visible"), row.visible);
    EXPECT_EQ(op.attribute("version"), row.version);

    // The order in which slots are built, and not the numeric order of the kinds: a line (4) comes
    // before a spline (2) and a spline before a colour (3). TiltFog therefore reads 0, 0, 0, 4, 3,
    // 5, 6.
    static const std::pair<const char*, int> kOrder[] = {{"slider", 0}, {"position", 1}, {"line", 4}, {"spline", 2},
                                                          {"color", 3}, {"combo", 5}, {"geometry", 6}};
    std::vector<int> kinds;
    std::vector<float> sliders;
    std::vector<int> hidden, textured;
    // Goes through the element once per tag, so the kinds come out in slot order even if the file
    // mixes the elements.
    for (const auto& [tag, kind] : kOrder)
        for (QDomElement e = op.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag)) {
            kinds.push_back(kind);
            if (kind != 0)
                continue;
            // The size before the slider is appended is the index of the slider being read. Both
            // index checks must therefore stay ahead of the push_back.
            if (e.attribute("visible") != "1")
                hidden.push_back(int(sliders.size()));
            if (e.attribute("hastexture") == "1")
                textured.push_back(int(sliders.size()));
            sliders.push_back(e.attribute("default").toFloat());
        }
    EXPECT_EQ(kinds, row.kinds);
    EXPECT_EQ(hidden, row.hidden);
    EXPECT_EQ(textured, row.textured);
    ASSERT_EQ(sliders.size(), row.sliders.size());
    for (size_t k = 0; k < sliders.size(); ++k)
        EXPECT_FLOAT_EQ(sliders[k], row.sliders[k]) << "slider " << k;

    sharedDock();
    // An operator's id is the hash of its kernel name with seed 0, cut to 32 bits. The answer -1
    // means the dock has no template with that id.
    EXPECT_EQ(dock->operatorIndex(quint32(qHash(QString(row.kernel), 0))), -1) << "the browser does not offer it";
    EXPECT_EQ(browserItem(row.kernel), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shipped, UnofferedDescription, testing::ValuesIn(kUnofferedRows),
                         [](const testing::TestParamInfo<UnofferedRow>& info) {
                             return std::string(info.param.kernel + 12);
                         });

// The first slider of a texture overlay spans exactly the texture slots its kernel reads.
TEST(ShippedDescription, TextureOverlaysSpanTheirKernelsSlots) {
    // First and last slot are both included: 140 to 171 gives StructureTone 32 textures to choose
    // from.
    const struct {
        const char* kernel;
        int first, last;
    } rows[] = {{"MP_calcPixelStructureTone", 140, 171},       {"MP_calcPixelStructureLight", 110, 133},
                {"MP_calcPixelStructureDouble", 280, 291},     {"MP_calcPixelStructureFilmframe", 300, 323},
                {"MP_calcPixelStructureProjection", 340, 345}, {"MP_calcPixelStructureVignette", 240, 260}};
    QFile file(HDRPostProcessingDockWidget::kDescriptionPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&file));
    for (const auto& row : rows) {
        QDomElement op = doc.documentElement().firstChildElement("operator");
        while (!op.isNull() && op.attribute("kernel") != row.kernel)
            op = op.nextSiblingElement("operator");
        ASSERT_FALSE(op.isNull()) << row.kernel;
        // The slot choice must be the first slider element. Another slider placed before it in the
        // description would fail the name check below.
        const QDomElement typ = op.firstChildElement("slider");
        EXPECT_EQ(typ.attribute("name"), "Typ") << row.kernel;
        EXPECT_EQ(typ.attribute("min").toInt(), row.first) << row.kernel;
        EXPECT_EQ(typ.attribute("max").toInt(), row.last) << row.kernel;
    }
}

// A new frame and a new sepia toning take the colours their descriptions give: white for the frame, the warm
// tone (0.9, 0.8, 0.6) for the sepia.
TEST_F(DockTest, NewFrameAndSepiaStartWithTheirColours) {
    const struct {
        const char* kernel;
        // The slot number follows from the kinds: Border has two sliders before its colour, so
        // slot 2, and Sepia has one spline before it, so slot 1.
        size_t colourSlot;
        float r, g, b;
    } rows[] = {{"MP_calcPixelBorder", 2, 1.0f, 1.0f, 1.0f}, {"MP_calcPixelSepia", 1, 0.9f, 0.8f, 0.6f}};
    build();
    for (const auto& row : rows) {
        CPostProcessing stack;
        dock->loadPostProcessing(&stack);
        QListWidgetItem* item = browserItem(row.kernel);
        ASSERT_NE(item, nullptr) << row.kernel;
        ASSERT_NE(dock->addNewOperator(item), nullptr) << row.kernel;
        ASSERT_EQ(stack.m_operators.size(), 1u);
        // at() throws if the slot is missing instead of reading past the end. A colour slot keeps
        // red, green and blue at indices 2, 3 and 4.
        const SParameter& c = stack.m_operators[0].parameters.at(row.colourSlot);
        EXPECT_EQ(c.eType, 3) << row.kernel;
        // The colour picker keeps 8 bits per channel.
        EXPECT_NEAR(c.pfValues[2], row.r, 1.0f / 255.0f) << row.kernel;
        EXPECT_NEAR(c.pfValues[3], row.g, 1.0f / 255.0f) << row.kernel;
        EXPECT_NEAR(c.pfValues[4], row.b, 1.0f / 255.0f) << row.kernel;
    }
}

TEST_F(DockTest, HiddenSliderKeepsItsSlot) {
    build();
    // The second slider is not shown, yet it is built and counted. Without it the spline would
    // move from slot 2 to slot 1, and stored values would be read by the wrong control.
    const SOperatorControls& c = dock->m_arrOperatorControls[templateOf("MP_calcPixelBleachBypass")];
    ASSERT_EQ(c.sliders.size(), 2);
    EXPECT_TRUE(c.sliders[1]->isHidden());
    // Hiding alone is not enough for the dock: the slider is disabled as well, and its button is
    // hidden with it.
    EXPECT_FALSE(c.sliders[1]->isEnabled());
    EXPECT_TRUE(c.sliderButtons[1]->isHidden());
    EXPECT_FALSE(c.sliders[0]->isHidden());
    const SOperatorControls& v = dock->m_arrOperatorControls[templateOf("MP_calcPixelVignette")];
    float colour[256];
    // A colour's default values use the layout of a parameter, so the three channels are at
    // indices 2 to 4. All three at 1 is white.
    v.colors[0]->getDefaultValues(colour);
    EXPECT_FLOAT_EQ(colour[2], 1.0f);
    EXPECT_FLOAT_EQ(colour[3], 1.0f);
    EXPECT_FLOAT_EQ(colour[4], 1.0f);
}

// ---- the reading rules on fixtures

const char* const kCombo = R"(<combo visible="1" version="0" tooltip="tooltip LayerEffekt Combo"/>)";
const char* const kGeometry = R"(<geometry visible="1" version="0" tooltip="tooltip Geometry"/>)";

// The defaults describe an operator the dock offers. A test changes visible to "0" or version to
// "4" to get one that it drops.
QString opXml(const char* kernel, const char* name, const char* type, const QString& body, const char* visible = "1",
              const char* version = "0", const char* pano = "1") {
    return QString(R"(<operator visible="%1" version="%2" name="%3" kernel="%4" type="%5" pano="%6">)")
               .arg(visible, version, QString::fromUtf8(name), kernel, type, pano) +
           body + "</operator>\n";
}

// The percent sign in the unit survives because no digit follows it. Each arg() fills the lowest
// marker left, so the calls must stay in the order name, min, max, then default and extra
// attributes.
QString sliderXml(const char* name, int min, int max, const char* def, const char* extra = "") {
    return QString(R"(<slider visible="1" version="0" style=" " tooltip="t" name="%1" low="a" high="b" unit="%" )"
                   R"(min="%2" max="%3" default="%4" grating="0" %5/>)")
        .arg(name)
        .arg(min)
        .arg(max)
        .arg(def, extra);
}

TEST_F(DockTest, AcceptsVersionsUpToThreeAndClosesUpTheIndices) {
    QTemporaryDir dir;
    // Five entries around the rule: A is plain, B has version 4, C is hidden, D has version 3, the
    // highest accepted, and E is for tonemapping. A, D and E must remain.
    const QString ops = opXml("MP_calcPixelA", "A", "enhance", kCombo) +
                        opXml("MP_calcPixelB", "B", "enhance", kCombo, "1", "4") +
                        opXml("MP_calcPixelC", "C", "enhance", kCombo, "0", "0") +
                        opXml("MP_calcPixelD", "D", "exposure", kCombo, "1", "3") +
                        opXml("MP_calcPixelE", "E", "tonemapping", kCombo);
    build(oktest::writeDescription(dir, ops));
    ASSERT_EQ(dock->m_vecOperatorTemplates.size(), 3u);
    EXPECT_EQ(dock->m_vecOperatorTemplates[0].Kernel, "MP_calcPixelA");
    EXPECT_EQ(dock->m_vecOperatorTemplates[1].Kernel, "MP_calcPixelD");
    EXPECT_EQ(dock->m_vecOperatorTemplates[2].Kernel, "MP_calcPixelE");
    EXPECT_EQ(dock->m_pOperatorPages->count(), 3);
    // D is fourth in the file but second among the accepted entries. Template, page and item
    // indices must all use this closed-up number.
    EXPECT_EQ(dock->operatorIndex(operatorId("MP_calcPixelD")), 1);
    EXPECT_EQ(dock->operatorIndex(operatorId("MP_calcPixelB")), -1);
    EXPECT_EQ(dock->m_arrFilterItems[1]->data(Qt::UserRole).toUInt(), operatorId("MP_calcPixelD"));
    EXPECT_EQ(dock->m_pTonemappingGroup->titleLabel()->text(), "Tonemapping (1)");
    // E counts towards the tonemapping group, so the filter title shows the other two.
    EXPECT_EQ(dock->m_pFilterGroup->titleLabel()->text(), "Post-Processing Filter (2/2)");
    EXPECT_EQ(dock->m_pTonemappingList->height(), 69) << "at least 69 pixels";
}

TEST_F(DockTest, SlotsFollowTheKindOrderWhateverTheElementOrder) {
    // The colour stands before the position here, the reverse of the slot order, so taking slots
    // in element order would give 0, 3, 1 and fail.
    QTemporaryDir dir;
    const QString body = sliderXml("S", 0, 100, "0.3") +
                         R"(<color visible="1" version="0" tooltip="t" name="Farbe" r="0.2" g="0.4" b="0.6"/>)" +
                         R"(<position visible="1" version="0" tooltip="t" name="Pos" type="0" x="0.25" y="0.75"/>)" +
                         kCombo + kGeometry;
    build(oktest::writeDescription(dir, opXml("MP_calcPixelA", "A", "enhance", body)));
    CPostProcessing stack;
    dock->loadPostProcessing(&stack);
    ASSERT_NE(dock->addNewOperator(dock->m_arrFilterItems[0]), nullptr);
    std::vector<int> kinds;
    for (const SParameter& p : stack.m_operators[0].parameters)
        kinds.push_back(p.eType);
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 3, 5, 6}));
    // Slot 1 holds the position's x and y. The colour moved to slot 2, where index 3 is its green
    // value of 0.4.
    EXPECT_FLOAT_EQ(stack.m_operators[0].parameters[1].pfValues[0], 0.25f);
    EXPECT_FLOAT_EQ(stack.m_operators[0].parameters[1].pfValues[1], 0.75f);
    EXPECT_FLOAT_EQ(stack.m_operators[0].parameters[2].pfValues[3], 0.4f);

    // Top down on the page: blend row, geometry buttons, slider, position picker, colour picker.
    const SOperatorControls& c = dock->m_arrOperatorControls[0];
    QWidget* page = dock->m_pOperatorPages->widget(0);
    // The rows have no final place until the layout has run, so the heights compared below are
    // read after this.
    QCoreApplication::processEvents();
    // Controls may sit in different parents, so each one's top edge is converted to the page's
    // coordinates before comparing.
    const auto y = [page](QWidget* w) { return w->mapTo(page, QPoint(0, 0)).y(); };
    EXPECT_LT(y(c.blendCombos[0]), y(c.geometryEditButtons[0]));
    EXPECT_LT(y(c.geometryEditButtons[0]), y(c.sliders[0]));
    EXPECT_LT(y(c.sliders[0]), y(c.positions[0]));
    EXPECT_LT(y(c.positions[0]), y(c.colors[0]));
    EXPECT_TRUE(c.geometries[0]->isHidden());
    EXPECT_FALSE(c.geometryPasteButtons[0]->isEnabled()) << "paste waits for a copy";
}

TEST_F(DockTest, HiddenComboAndTextureSliderKeepTheirSlots) {
    // Texture requests are engine-wide and may be left over from an earlier dock, so they are
    // cleared before this one is built.
    for (int slot = 0; slot < 16; ++slot)
        MP_UI_SetTextureWanted(slot, 0);
    QTemporaryDir dir;
    // The slider says visible="1" and must still be hidden, because a texture slider is chosen in
    // another way. The combo also says visible, but its version 4 hides it.
    const QString body = sliderXml("Typ", 4, 10, "0.0", R"(hastexture="1")") +
                         R"(<combo visible="1" version="4" tooltip="t"/>)" + kGeometry;
    build(oktest::writeDescription(dir, opXml("MP_calcPixelA", "A", "exposure", body)));
    const SOperatorControls& c = dock->m_arrOperatorControls[0];
    ASSERT_EQ(c.blendCombos.size(), 1);
    EXPECT_TRUE(c.blendCombos[0]->isHidden());
    EXPECT_TRUE(c.opacityBoxes[0]->isHidden());
    EXPECT_TRUE(c.sliders[0]->isHidden()) << "a texture slider is never shown";
    // Building the page requests each slot in the slider's range, both ends included: 4 to 10 and
    // no others.
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ(MP_UI_GetTextureWanted(slot) != 0, slot >= 4 && slot <= 10) << "slot " << slot;
    // Takes the requests back, so later tests that read these flags are not affected.
    for (int slot = 4; slot <= 10; ++slot)
        MP_UI_SetTextureWanted(slot, 0);

    CPostProcessing stack;
    dock->loadPostProcessing(&stack);
    dock->addNewOperator(dock->m_arrFilterItems[0]);
    // Slider, combo and geometry. If the hidden combo gave up its slot, the geometry would move
    // from slot 2 to slot 1.
    ASSERT_EQ(stack.m_operators[0].parameters.size(), 3u);
    EXPECT_EQ(stack.m_operators[0].parameters[1].eType, 5) << "the hidden combo still has its layer slot";
}

// The shipped description wants exactly the textures of its offered texture sliders: the five structure
// types; the stone and dust sheets belong to descriptions the dock does not offer.
TEST_F(DockTest, ShippedDescriptionWantsTheStructureTextures) {
    // All slots are cleared first, because the check below also demands that those outside the
    // expected range are unset.
    for (int slot = 0; slot < MP_TEXTURE_SLOTS; ++slot)
        MP_UI_SetTextureWanted(slot, 0);
    build();
    // Slots 4 to 39 are requested, with 32 as the one gap inside that range.
    for (int slot = 0; slot < MP_TEXTURE_SLOTS; ++slot)
        EXPECT_EQ(MP_UI_GetTextureWanted(slot) != 0, slot >= 4 && slot <= 39 && slot != 32) << "slot " << slot;
    const SOperatorControls& paper = dock->m_arrOperatorControls[templateOf("MP_calcPixelStructurePaper")];
    ASSERT_EQ(paper.sliders.size(), 3);
    EXPECT_TRUE(paper.sliders[0]->isHidden()) << "the type slider is chosen through its texture button";
    float colour[256];
    paper.colors[0]->getDefaultValues(colour);
    EXPECT_FLOAT_EQ(colour[2], 1.0f);
    EXPECT_FLOAT_EQ(colour[3], 1.0f);
    EXPECT_FLOAT_EQ(colour[4], 1.0f);
    for (int slot = 0; slot < MP_TEXTURE_SLOTS; ++slot)
        MP_UI_SetTextureWanted(slot, 0);
}

TEST_F(DockTest, BlendComboOffersTheLayerMethodsAndOpacityStartsFull) {
    build();
    const SOperatorControls& c = dock->m_arrOperatorControls[0];
    QComboBox* combo = c.blendCombos[0];
    ASSERT_EQ(combo->count(), 34);
    // The method number of each row, with -1 for a separator: 28 methods and 6 separators. Row and
    // method differ, for example row 3 holds method 4, so code must read the item's data and not
    // its row.
    const int ids[34] = {0,  1,  2,  4,  -1, 3,  5,  6,  26, 27, 30, -1, 7,  8,  10, 31, -1,
                         9,  12, 13, 18, 19, 20, -1, 16, 17, -1, 22, 23, 21, -1, 11, 24, 25};
    for (int row = 0; row < 34; ++row) {
        const QVariant data = combo->itemData(row);
        // A separator carries no data, which is how it can be told from method 0.
        if (ids[row] < 0)
            EXPECT_FALSE(data.isValid()) << "row " << row << " is a separator";
        else
            EXPECT_EQ(data.toInt(), ids[row]) << "row " << row;
    }
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->currentText(), "Blendmode Normal");
    // As many visible items as rows, so the list opens without scrolling.
    EXPECT_EQ(combo->maxVisibleItems(), 34);
    EXPECT_EQ(c.opacityBoxes[0]->value(), 100.0);
    EXPECT_EQ(c.opacityBoxes[0]->suffix(), "%");
}

TEST_F(DockTest, MissingDescriptionBuildsAnEmptyDock) {
    QTemporaryDir dir;
    // The path lies in a fresh folder and the file is never created. The dock must still come up,
    // with zero counts and the list at its lowest height of 69.
    build(dir.filePath("none.xml"));
    EXPECT_EQ(dock->m_vecOperatorTemplates.size(), 0u);
    EXPECT_EQ(dock->m_pOperatorPages->count(), 0);
    EXPECT_EQ(dock->m_pTonemappingGroup->titleLabel()->text(), "Tonemapping (0)");
    EXPECT_EQ(dock->m_pFilterGroup->titleLabel()->text(), "Post-Processing Filter (0/0)");
    EXPECT_EQ(dock->m_pChosenGroup->title(), QString::fromUtf8("gewählte Filter (0/0)"));
    EXPECT_EQ(dock->m_pTonemappingList->height(), 69);
}

TEST_F(DockTest, MalformedDescriptionPrintsWhereItBroke) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.xml");
    {
        // The inner block closes the file, so its content is on disk before the dock reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<operators>\n<operator visible=\"1\">\n</operators>\n");
    }
    testing::internal::CaptureStdout();
    build(path);
    // Empties the buffer of stdout, so the message is in the capture when it is read.
    std::fflush(stdout);
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    // Multiline anchors let the message stand among other output, and \r? accepts both kinds of
    // line end. The parser's own wording and the column are left open. The message names the usual
    // file, not the path given here.
    EXPECT_TRUE(out.contains(QRegularExpression("^ERROR in PPOperators\\.xml: .+ at line 3 column \\d+\\r?$",
                                                QRegularExpression::MultilineOption)))
        << out.toStdString();
    EXPECT_EQ(dock->m_vecOperatorTemplates.size(), 0u);
}

TEST_F(DockTest, InfoTextIsTheThreeKeysAndABreak) {
    build();
    QString text;
    // The text is both handed back through the argument and kept in m_sInfoText, and the two must
    // agree. The three keys follow each other without a separator.
    dock->getInfoText(text);
    EXPECT_EQ(text, "HDRPostProcessingDockWidget orvane VERSION_PRO"
                    "HDRPostProcessingDockWidget RealtimeAnimMode"
                    "HDRPostProcessingDockWidget PanoramaMode</br>");
    EXPECT_EQ(dock->m_sInfoText, text);
}

TEST_F(DockTest, CollapsedStateIsSavedAndRestored) {
    QTemporaryDir dir;
    build();
    // The folder is passed with a slash at its end, and the file "collapsibles.ini" is expected
    // directly inside it.
    dock->setSettingsFolder(dir.path() + "/");
    dock->restoreCollapsedState();
    EXPECT_TRUE(dock->m_pFilterGroup->isExpanded()) << "without the file the group stays as built";

    dock->m_pFilterGroup->setExpanded(false);
    dock->saveCollapsedState();
    // Opened separately from the dock, so this checks the key and the text that were really
    // stored.
    QSettings ini(dir.filePath("collapsibles.ini"), QSettings::IniFormat);
    EXPECT_EQ(ini.value("PostProcessingDock/PostProcess").toString(), "false");

    // The group is opened again so that restoring has something to change. Otherwise the last
    // check would pass even if nothing was read.
    dock->m_pFilterGroup->setExpanded(true);
    dock->restoreCollapsedState();
    EXPECT_FALSE(dock->m_pFilterGroup->isExpanded());
}

TEST_F(DockTest, DockIsTheOneGlobalDockAndAProjectParticipant) {
    build();
    EXPECT_EQ(g_pPostProcessingDock, dock);
    bool registered = false;
    // The dock may be in any slot of the registry, so all of them are searched.
    for (int slot = 0; slot < IProject::kSlotCount; ++slot)
        registered = registered || IProject::participant(slot) == dock;
    EXPECT_TRUE(registered);
    // A project save through the registry reaches the dock, which writes its own section only.
    QTemporaryDir project;
    {
        QSettings settings(project.filePath("p.ini"), QSettings::IniFormat);
        EXPECT_TRUE(IProject::saveAll(&settings, FolderHandle::open(project.path())));
        // One section in the file shows two things: the dock was reached, and no other part wrote
        // to it.
        EXPECT_EQ(settings.childGroups(), QStringList({"PostProcessingDock"}));
    }
    // Deleting the dock must also clear the global pointer. The fixture's own pointer is set to
    // null so that its teardown does not meet a deleted dock.
    delete dock;
    dock = nullptr;
    EXPECT_EQ(g_pPostProcessingDock, nullptr);
}

} // namespace
