// The options store: "options.ini" written at the first start and read back at the next, the engine values
// the options set, the accessors the rest of the program reads, and damaged or unwritable files.
#include "settings_support.h"

#include "gui/settings/HDROptionsWindow.h"
#include "gui/widgets/hdrslider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using oktest::SettingsTest;

// Starts HDROptionsWindow on an "options.ini" that is absent, prepared, damaged or blocked, and
// compares three places that must agree: the file, the controls and the engine. The constructor
// reads the file, sets the engine and writes the file back, so a test prepares file and engine
// before it calls start(). This table holds the keys a complete file has; tests compare it with
// the stored keys as a whole, so a missing key fails as much as an extra one. A new option needs
// its key here.
const char* const kAllKeys[25] = {
    "paths/projects",        "paths/series",          "paths/single",          "paths/results",
    "external/editor",       "external/editor_cs6",   "external/editor_lr4",   "external/editor_ele11",
    "external/index",        "gamma/value",           "gamma/view",            "OpenCL/activated",
    "compression/level",     "compression/undosave",  "compression/undoamountindex",
    "compression/undosafetymem", "previewsize/value", "previewsize/mode",      "quality/quality",
    "quality/kernelexp",     "quality/samplerate",    "luminance/preset",      "luminance/r",
    "luminance/g",           "luminance/b"};

// The window belongs to the test and not to the fixture, so a test can destroy it and start again
// on the same settings folder, as a restart of the program would.
class OptionsStoreTest : public SettingsTest {
protected:
    // Constructs the window and keeps what it printed in console_, which the next start
    // overwrites. The capture ends before the return, as googletest allows one at a time.
    std::unique_ptr<HDROptionsWindow> start() {
        testing::internal::CaptureStdout();
        auto window = std::make_unique<HDROptionsWindow>();
        console_ = testing::internal::GetCapturedStdout();
        return window;
    }
    // Reads through a QSettings of its own rather than through the window. Sorting here and in
    // expectedKeys() lets the table keep its order by group.
    QStringList storedKeys() const {
        QSettings file(optionsPath(), QSettings::IniFormat);
        QStringList keys = file.allKeys();
        keys.sort();
        return keys;
    }
    static QStringList expectedKeys() {
        QStringList keys;
        for (const char* k : kAllKeys)
            keys << QString::fromLatin1(k);
        keys.sort();
        return keys;
    }
    std::string console_;
};

TEST_F(OptionsStoreTest, FirstStartWritesTheDefaultsAndPushesThemIntoTheEngine) {
    // A value set before the start and still there afterwards shows that the constructor leaves
    // this setting alone.
    MP_UI_SetTMRepeat(2);
    auto window = start();
    EXPECT_EQ(HDROptionsWindow::instance(), window.get());
    EXPECT_EQ(IViewOptions::current(), window.get());

    EXPECT_EQ(storedKeys(), expectedKeys());
    {
        QSettings file(optionsPath(), QSettings::IniFormat);
        // The level is stored as a fraction of the slider's 5 steps: 0.2 * 5 = 1, the level the
        // engine reports below.
        EXPECT_NEAR(file.value("compression/level").toFloat(), 0.2f, 1e-6);
        EXPECT_EQ(file.value("compression/undoamountindex").toInt(), 5);
        EXPECT_DOUBLE_EQ(file.value("gamma/value").toDouble(), 2.2);
        EXPECT_NEAR(file.value("quality/samplerate").toFloat(), 0.8f, 1e-6);
        EXPECT_EQ(file.value("luminance/preset").toInt(), 1);
        EXPECT_EQ(file.value("OpenCL/activated").toInt(), 2);
        EXPECT_EQ(file.value("external/index").toInt(), 0);
        EXPECT_EQ(file.value("previewsize/mode").toInt(), 0);
    }
    EXPECT_FLOAT_EQ(MP_UI_GetGamma(), 2.2f);
    EXPECT_EQ(MP_UI_GetCompressionLevel(), 1);
    EXPECT_FLOAT_EQ(MP_UI_GetPreviewSize(), 1.0f);
    EXPECT_EQ(MP_UI_GetPreviewMode(), 0);
    EXPECT_FLOAT_EQ(MP_UI_GetSampleRate(), 0.8f);
    // 99/199 is position 100 on a scale from 1 to 200. The term gives 0.4975 * 0.75 + 0.25 =
    // 0.6231, and raised to 1.464 this is the 0.500321 checked next.
    EXPECT_NEAR(MP_UI_GetQuality(), std::pow((99.0 / 199.0) * 0.75 + 0.25, 1.464), 1e-5);
    EXPECT_NEAR(MP_UI_GetQuality(), 0.500321, 1e-5);
    EXPECT_NEAR(MP_UI_GetKernelExp(), 3.535354, 1e-5);
    float r = 0, g = 0, b = 0;
    MP_UI_GetLuminanceWeights(&r, &g, &b);
    EXPECT_NEAR(r, 1.0f / 3.0f, 1e-5);
    EXPECT_NEAR(g, 1.0f / 3.0f, 1e-5);
    EXPECT_NEAR(b, 1.0f / 3.0f, 1e-5);
    EXPECT_EQ(MP_UI_GetTMRepeat(), 2) << "the tone-mapping repeat count is never applied";
    EXPECT_EQ(MP_UI_GetCalcForceMode(), 0);
    EXPECT_EQ(window->maxUndoLevels(), 134217727);
    EXPECT_TRUE(console_.empty()) << console_;

    // A second start reads what the first wrote and writes the same values back.
    QSettings first(optionsPath(), QSettings::IniFormat);
    QMap<QString, QVariant> before;
    for (const QString& key : first.allKeys())
        before[key] = first.value(key);
    // Destroyed before the next start() and not by the assignment, which would construct the new
    // window while the old one still lived.
    window.reset();
    EXPECT_EQ(HDROptionsWindow::instance(), nullptr);
    window = start();
    QSettings second(optionsPath(), QSettings::IniFormat);
    // Compared as text, the form an INI file stores, so a differing QVariant type does not count
    // as a change.
    for (const QString& key : before.keys())
        EXPECT_EQ(second.value(key).toString(), before[key].toString()) << key.toStdString();
}

TEST_F(OptionsStoreTest, StoredValuesBecomeControlsAndEngineValues) {
    struct Case {
        const char* name;
        QByteArray file;
        // The mode the engine is in before the window is built; together with the file it decides
        // the state of the OpenCL box.
        int forceMode;
        std::function<void(HDROptionsWindow&)> check;
    };
    const std::vector<Case> cases = {
        {"compression 1.0", "[compression]\nlevel=1.0\n", 0,
         [](HDROptionsWindow& w) {
             EXPECT_EQ(w.m_pCompressionSlider->value(), 5);
             EXPECT_EQ(MP_UI_GetCompressionLevel(), 5);
         }},
        {"compression 0.5", "[compression]\nlevel=0.5\n", 0,
         [](HDROptionsWindow& w) {
             // 0.5 * 5 = 2.5 lies between two steps and is expected to go up to 3.
             EXPECT_EQ(w.m_pCompressionSlider->value(), 3);
             EXPECT_EQ(MP_UI_GetCompressionLevel(), 3);
         }},
        {"sample rate 1.0", "[quality]\nsamplerate=1.0\n", 0,
         [](HDROptionsWindow& w) {
             for (int i = 0; i < 4; ++i)
                 EXPECT_EQ(w.m_pSampleRateButton[i]->isChecked(), i == 1) << i;
             // 1.0 lies midway between the rates 0.8 and 1.2, and the lower one is expected; the
             // next case, 1.195, goes to the nearer 1.2.
             EXPECT_FLOAT_EQ(MP_UI_GetSampleRate(), 0.8f);
         }},
        {"sample rate 1.195", "[quality]\nsamplerate=1.195\n", 0,
         [](HDROptionsWindow& w) {
             for (int i = 0; i < 4; ++i)
                 EXPECT_EQ(w.m_pSampleRateButton[i]->isChecked(), i == 2) << i;
             EXPECT_FLOAT_EQ(MP_UI_GetSampleRate(), 1.2f);
         }},
        {"preview mode 2", "[previewsize]\nmode=2\n", 0,
         [](HDROptionsWindow& w) {
             EXPECT_TRUE(w.m_pPreviewFastButton->isChecked());
             EXPECT_FALSE(w.m_pPreviewOneToOneButton->isChecked());
             EXPECT_FALSE(w.m_pPreviewSizeSpinBox->isEnabled());
             EXPECT_EQ(MP_UI_GetPreviewMode(), 2);
         }},
        {"OpenCL stored off, engine chooses per kernel", "[OpenCL]\nactivated=0\n", 0,
         [this](HDROptionsWindow& w) {
             // The engine's mode outranks the file here: a stored 0 turns into a ticked box and is
             // written back as 2. In the next case, with mode 1, the 0 stays and the box is
             // locked.
             EXPECT_TRUE(w.m_pOpenCLCheckBox->isChecked());
             EXPECT_EQ(QSettings(optionsPath(), QSettings::IniFormat).value("OpenCL/activated").toInt(), 2);
             EXPECT_EQ(MP_UI_GetCalcForceMode(), 0);
         }},
        {"OpenCL stored off, processor forced", "[OpenCL]\nactivated=0\n", 1,
         [this](HDROptionsWindow& w) {
             EXPECT_FALSE(w.m_pOpenCLCheckBox->isEnabled());
             EXPECT_FALSE(w.m_pOpenCLCheckBox->isChecked());
             EXPECT_EQ(QSettings(optionsPath(), QSettings::IniFormat).value("OpenCL/activated").toInt(), 0);
             EXPECT_EQ(MP_UI_GetCalcForceMode(), 1);
         }},
        {"weights without a preset are ignored", "[luminance]\nr=0.9\ng=0.05\nb=0.05\n", 0,
         [](HDROptionsWindow& w) {
             // Without a preset key the default preset 1 applies, with a third for each colour, so
             // the stored 0.9 for red is not used.
             EXPECT_EQ(w.m_pLuminancePresetsComboBox->currentIndex(), 1);
             EXPECT_EQ(w.m_pLuminanceRSlider->value(), 33);
             float r = 0, g = 0, b = 0;
             MP_UI_GetLuminanceWeights(&r, &g, &b);
             EXPECT_NEAR(r, 1.0f / 3.0f, 1e-5);
         }},
        {"user weights are normalised", "[luminance]\npreset=0\nr=0.5\ng=0.5\nb=0.5\n", 0,
         [this](HDROptionsWindow& w) {
             EXPECT_EQ(w.m_pLuminancePresetsComboBox->currentIndex(), 0);
             float r = 0, g = 0, b = 0;
             MP_UI_GetLuminanceWeights(&r, &g, &b);
             // The stored weights add up to 1.5, and 0.5 / 1.5 is one third. The normalised figure
             // goes to the engine and also back into the file.
             EXPECT_NEAR(r, 1.0f / 3.0f, 1e-5);
             EXPECT_NEAR(g, 1.0f / 3.0f, 1e-5);
             EXPECT_NEAR(b, 1.0f / 3.0f, 1e-5);
             QSettings file(optionsPath(), QSettings::IniFormat);
             EXPECT_NEAR(file.value("luminance/g").toFloat(), 1.0f / 3.0f, 1e-5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the file of the case before. File and mode must both be in place before
        // start(), since the constructor evaluates them; the window dies at the end of the round.
        writeOptionsText(c.file);
        MP_UI_SetCalcForceMode(c.forceMode);
        auto window = start();
        c.check(*window);
    }
}

TEST_F(OptionsStoreTest, AccessorsAnswerFromTheControls) {
    auto window = start();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());

    // Default folders.
    window->m_pPathEdit[1]->setText(scratch.filePath("missing"));
    EXPECT_EQ(window->defaultPath(1), QDir::currentPath());
    EXPECT_EQ(window->defaultSeriesPath(), QDir::currentPath());
    // An empty text is answered with an empty path, not with the working folder that stands in for
    // a missing one.
    window->m_pPathEdit[1]->setText(QString());
    EXPECT_EQ(window->defaultPath(1), QString());
    window->m_pPathEdit[3]->setText(scratch.path());
    EXPECT_EQ(window->defaultResultPath(), scratch.path());

    // Undo levels by row, and after a reset.
    const int levels[5] = {1, 5, 10, 20, 50};
    for (int row = 0; row < 5; ++row) {
        window->m_pUndoMaxAmount->setCurrentIndex(row);
        EXPECT_EQ(window->maxUndoLevels(), levels[row]) << row;
    }
    // The loop above left row 4, 50 levels, chosen; the reset goes back to the default row, whose
    // count is far above those of the other rows.
    window->resetOptions(true, false);
    EXPECT_EQ(window->maxUndoLevels(), 134217727);

    // The editor of the chosen row counts only when it is an executable file.
    const QString program = scratch.filePath("editor");
    const QString plain = scratch.filePath("notes.txt");
    for (const QString& path : {program, plain}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
    }
    // Both files have the same content, so the execute permission is what separates the accepted
    // one from the refused one.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    QDir(scratch.path()).mkdir("folder");
    struct EditorCase {
        QString text;
        QString expected;
    };
    // The folder is a case of its own because folders usually carry execute bits as well; a test
    // of the permission alone would accept it.
    for (const EditorCase& c : {EditorCase{program, program}, EditorCase{plain, QString()},
                                EditorCase{scratch.filePath("folder"), QString()}, EditorCase{QString(), QString()}}) {
        window->m_pExternalEdit[2]->setText(c.text);
        window->m_pExternalCheckBox[2]->click();
        EXPECT_EQ(window->m_iExternalIndex, 2);
        EXPECT_EQ(window->selectedExternalEditor(), c.expected) << c.text.toStdString();
        // A second click on the checked box leaves the first editor chosen, shown and returned alike.
        window->m_pExternalCheckBox[2]->click();
        EXPECT_EQ(window->m_iExternalIndex, 0);
        EXPECT_TRUE(window->m_pExternalCheckBox[0]->isChecked());
        EXPECT_FALSE(window->m_pExternalCheckBox[2]->isChecked());
    }
    // Row 0 is still the chosen one after the last double click, so filling its text is enough to
    // make the accessor return it.
    window->m_pExternalEdit[0]->setText(program);
    EXPECT_EQ(window->selectedExternalEditor(), program);

    // The gamma view flag reaches the image model's reader.
    EXPECT_FALSE(IViewOptions::current()->isGammaViewEnabled());
    window->m_pGammaViewCheckBox->setChecked(true);
    EXPECT_TRUE(IViewOptions::current()->isGammaViewEnabled());
}

// A damaged file: every bad value counts as missing, the start is clean and the next apply writes valid
// values for every key.
TEST_F(OptionsStoreTest, BadValuesCountAsMissing) {
    // The kinds of damage differ: "abc" and "7e40x" are no numbers, "nan" and "inf" parse but are
    // not finite, and 9, -3, 12 and 7 are out of range. Preset 12 falls back to 1, which also
    // drops the red weight of 0.9. The last two lines are no entries.
    writeOptionsText("[gamma]\nvalue=abc\n[quality]\nquality=nan\nsamplerate=inf\n[external]\nindex=9\n"
                     "[compression]\nundoamountindex=-3\nlevel=7e40x\n[luminance]\npreset=12\nr=0.9\n"
                     "[previewsize]\nmode=7\nvalue=nan\nthis is no ini line\n\x01\xff garbage\n");
    auto window = start();
    EXPECT_FLOAT_EQ(MP_UI_GetGamma(), 2.2f);
    EXPECT_NEAR(MP_UI_GetQuality(), 0.500321, 1e-5);
    EXPECT_EQ(MP_UI_GetPreviewMode(), 0);
    EXPECT_FLOAT_EQ(MP_UI_GetPreviewSize(), 1.0f);
    EXPECT_EQ(window->maxUndoLevels(), 134217727);
    EXPECT_EQ(window->m_iExternalIndex, 0);
    EXPECT_EQ(window->m_pLuminancePresetsComboBox->currentIndex(), 1);

    QSettings file(optionsPath(), QSettings::IniFormat);
    QStringList keys = file.allKeys();
    keys.sort();
    // No apply was made, so the start itself repaired the file. The full match also shows that the
    // stray lines left no key behind.
    EXPECT_EQ(keys, expectedKeys());
    EXPECT_DOUBLE_EQ(file.value("gamma/value").toDouble(), 2.2);
    EXPECT_EQ(file.value("compression/undoamountindex").toInt(), 5);
    EXPECT_EQ(file.value("luminance/preset").toInt(), 1);
    EXPECT_EQ(file.value("previewsize/mode").toInt(), 0);
    EXPECT_EQ(file.value("external/index").toInt(), 0);
    for (const char* key : {"quality/quality", "quality/samplerate", "compression/level", "previewsize/value",
                            "luminance/r", "luminance/g", "luminance/b"}) {
        bool ok = false;
        const double v = file.value(key).toDouble(&ok);
        EXPECT_TRUE(ok && std::isfinite(v)) << key;
    }
}

// "options.ini" occupied by a folder: the start says so on the console, an apply later warns the user and
// keeps "Übernehmen" enabled, and the engine still gets the values.
TEST_F(OptionsStoreTest, AnUnwritableFileIsReported) {
    // Creates a folder with the file's name, and the settings folder above it on the way, so that
    // the file cannot be written.
    QDir().mkpath(optionsPath());
    auto window = start();
    EXPECT_NE(console_.find("Options not saved"), std::string::npos) << console_;
    EXPECT_TRUE(seam_.requests.empty());

    window->m_pGammaSpinBox->setValue(3.0);
    window->applyClicked();
    ASSERT_EQ(seam_.of(oktest::RecordingDialogSeam::Kind::Question).size(), 1u);
    const auto question = seam_.of(oktest::RecordingDialogSeam::Kind::Question)[0].question;
    EXPECT_EQ(question.icon, QMessageBox::Warning);
    EXPECT_EQ(question.title, "Einstellungen");
    EXPECT_EQ(question.text, "Die Einstellungen konnten nicht gespeichert werden.");
    EXPECT_EQ(question.rejectText, "Ok");
    // The button stays enabled, so the user can try again; the failure to save did not keep gamma
    // 3.0 from the engine.
    EXPECT_TRUE(window->applyButton()->isEnabled());
    EXPECT_FLOAT_EQ(MP_UI_GetGamma(), 3.0f);

    // Once the file can be written again, apply succeeds quietly.
    QDir(optionsPath()).removeRecursively();
    window->applyClicked();
    // The count is still the one from the failed attempt. The second apply stores 3.0 although no
    // control was touched in between, and now the button goes grey.
    EXPECT_EQ(seam_.of(oktest::RecordingDialogSeam::Kind::Question).size(), 1u);
    EXPECT_FALSE(window->applyButton()->isEnabled());
    EXPECT_DOUBLE_EQ(QSettings(optionsPath(), QSettings::IniFormat).value("gamma/value").toDouble(), 3.0);
}

} // namespace
