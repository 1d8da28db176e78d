// The whole road through the window: a JPEG opened, a preset chosen and the result saved give the same file
// as the series, the stack and the known-path save run by hand on the same input; and the window's output
// actions reach the output commands with the window's parts (options, send-to choice, preview button).
#include "pipeline/ResultSave.h"
#include "support/continue_presser.h"
#include "workflow_support.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <FreeImage.h>

using oktest::WorkflowTest;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Grey conversion (from the preset's values), a tone-mapping operator and Sharpen.
std::vector<SOperator> roadStack() {
    const std::vector<float> curve = {0, 1, 0.2f, 1, 0.4f, 1, 0.6f, 1, 0.8f, 1, 1, 1};
    return {oktest::presetOperator(QStringLiteral("MP_calcPixelTMmeandiff"),
                                   {{0, {0.3f}}, {0, {0.6f}}, {0, {0.5f}}, {0, {0.4f}}, {0, {0.6f}}, {2, curve},
                                    {5, {0.0f, 100.0f}}, {6, {}}}),
            oktest::sharpenOperator()};
}

class OptionsDouble : public IOptionsWindow {
  public:
    int exec() override { return 0; }
    bool changed() const override { return false; }
    QString defaultSeriesPath() const override { return QString(); }
    QString defaultImagePath() const override { return QString(); }
    QString defaultResultPath() const override { return resultFolder; }
    QString externalEditor() const override { return editor; }
    void chooseExternalEditor() override { ++chooserRuns; }
    QString resultFolder;
    QString editor;
    int chooserRuns = 0;
};

struct EditorLaunch {
    QString program;
    QStringList arguments;
};

} // namespace

TEST_F(WorkflowTest, OpenPresetAndSaveWriteTheFileTheFunctionRoadWrites) {
    oktest::ScopedPreviewMode fullSize(false);
    HDRMainWindow& w = loadedWindow(1200, 900);
    ASSERT_TRUE(w.m_pExposureSeries);
    auto stack = oktest::presetFromFile(file("road.ini"), roadStack(), 0.3f, 0.4f);
    oktest::TileDouble tile;
    presets.selected = &tile;
    w.updatePostProcessing(stack.get(), &tile);
    ASSERT_EQ(w.m_pCurrentPostProcessing, stack.get());

    const QString out = file("out.tiff");
    EXPECT_TRUE(w.saveResultImage(out));
    {
        FIBITMAP* b = FreeImage_Load(FIF_TIFF, QFile::encodeName(out).constData(), 0);
        ASSERT_TRUE(b);
        EXPECT_EQ(FreeImage_GetWidth(b), 1200u);
        EXPECT_EQ(FreeImage_GetHeight(b), 900u);
        EXPECT_EQ(FreeImage_GetImageType(b), FIT_RGB16);
        FreeImage_Unload(b);
    }

    // The same input by hand: series, result, stack read from the file, known-path save.
    const QString source = w.m_pExposureSeries->m_exposures[0]->FilePath();
    CExposureSeries series;
    VecSExp list{SExp{source, nullptr, -1.0f}};
    series.LoadExposures(list);
    ASSERT_EQ(series.m_exposures.size(), 1);
    series.m_hdrKernelName = w.m_pExposureSeries->m_hdrKernelName;
    std::copy(&w.m_pExposureSeries->m_hdrParameters[0][0], &w.m_pExposureSeries->m_hdrParameters[0][0] + 10 * 256,
              &series.m_hdrParameters[0][0]);
    ASSERT_TRUE(series.CalcHDR(true));
    ASSERT_TRUE(CPostProcessing::allocateBuffer(series.currentImage(), 1200, 900, 1200, 900, false));
    auto byHand = oktest::presetFromFile(file("road.ini"), roadStack(), 0.3f, 0.4f);
    byHand->setExposureSeries(&series);
    byHand->Process(1200, 900, false);
    const QString reference = file("reference.tiff");
    ASSERT_TRUE(saveResultImageToPath(reference, nullptr, false));

    const QByteArray written = bytesOf(out);
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(written == bytesOf(reference));
}

// A save that cannot be written keeps the progress window open on its error, which names the reason, with the
// bar at its end, not where the writing stopped.
TEST_F(WorkflowTest, AFailedSaveShowsItsReasonWithTheBarAtItsEnd) {
    oktest::ScopedPreviewMode fullSize(false);
    HDRMainWindow& w = loadedWindow(640, 500);
    auto stack = oktest::presetFromFile(file("road.ini"), roadStack(), 0.3f, 0.4f);
    oktest::TileDouble tile;
    w.updatePostProcessing(stack.get(), &tile);
    const QString taken = file("taken.tiff");
    ASSERT_TRUE(QDir().mkpath(taken));

    oktest::ContinuePresser presser;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(w.saveResultImage(taken));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(presser.presses, 1);
    EXPECT_TRUE(presser.log.contains("Dateifehler: " + taken +
                                     " konnte nicht erstellt werden: der Name „taken.tiff“ ist durch einen Ordner belegt"))
        << presser.log.toStdString();
    EXPECT_EQ(presser.bar, 100);
    EXPECT_TRUE(QFileInfo(taken).isDir());
}

TEST_F(WorkflowTest, TheOutputActionsUseTheWindowsParts) {
    HDRMainWindow& w = loadedWindow(640, 500);
    // The save runs the crop window: accepted at once, without a crop.
    static struct : ICropWindow {
        void resetControls() override {}
        CropResult execCrop() override {
            CropResult r;
            r.status = 0;
            return r;
        }
    } acceptingCrop;
    w.installCropWindow(&acceptingCrop);
    auto stack = oktest::presetFromFile(file("preset.ini"), {oktest::sharpenOperator()});
    oktest::TileDouble tile;
    w.updatePostProcessing(stack.get(), &tile);
    OptionsDouble options;
    w.installOptionsWindow(&options);
    std::vector<EditorLaunch> launches;
    w.resultOutput()->setLauncher([&](const QString& program, const QStringList& arguments) {
        launches.push_back({program, arguments});
        return true;
    });

    // Saving: the dialog starts in the options' result folder and its name gets the chosen filter's ending.
    options.resultFolder = dir.path();
    dialogs.answerFile(file("result"), QStringLiteral("Jpeg 8-Bit (*.jpg)"));
    w.saveResultImageAct->trigger();
    const auto saves = dialogs.of(oktest::RecordingDialogSeam::Kind::SaveFile);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].parent, &w);
    EXPECT_TRUE(saves[0].startPath.startsWith(dir.path()));
    EXPECT_TRUE(QFile::exists(file("result.jpg")));

    // Sending to the editor: without one the chooser runs first; with one it gets the hand-off file.
    w.sendResultImageToAct->trigger();
    EXPECT_EQ(options.chooserRuns, 1);
    EXPECT_TRUE(launches.empty());
    const QString editor = QCoreApplication::applicationFilePath();
    options.editor = editor;
    w.sendResultImageToAct->trigger();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, editor);
    ASSERT_EQ(launches[0].arguments.size(), 1);
    EXPECT_TRUE(launches[0].arguments[0].endsWith(".tiff"));
    EXPECT_TRUE(QFile::exists(launches[0].arguments[0]));

    // The send-to choice: the program at the combo's current entry.
    EXPECT_TRUE(w.selectedSiblingApplication().isEmpty());
    w.m_lstKestovaNames = {"one", "two"};
    w.m_lstKestovaApplications = {"/nowhere/one", editor};
    {
        const QSignalBlocker blocker(w.m_pSelectedKestovaComboBox);
        w.m_pSelectedKestovaComboBox->addItems(w.m_lstKestovaNames);
        w.m_pSelectedKestovaComboBox->setCurrentIndex(1);
    }
    EXPECT_EQ(w.selectedSiblingApplication(), editor);
    w.sendResultImageToKestovaAct->setEnabled(true);
    w.sendResultImageToKestovaAct->trigger();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[1].program, editor);

    // The preview-mode button the save question toggles is the preview's.
    const bool before = CApplicationSettings::instance()->previewMode;
    EXPECT_TRUE(w.togglePreviewModeButton());
    EXPECT_NE(CApplicationSettings::instance()->previewMode.load(), before);
    EXPECT_TRUE(w.togglePreviewModeButton());
    EXPECT_EQ(CApplicationSettings::instance()->previewMode.load(), before);
}
