// The shortcut file and the textures: reading them, the shipped and generated files, and the main window's
// use of both.
#include "engine/mp_settings.h"
#include "gui/viewers/hdr_image_preview.h"
#include "gui/widgets/shortcut_settings.h"
#include "program_support.h"
#include "startup_support.h"

#include <vector>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks how key sequences are read from an ini file and how texture files get into the engine's
// numbered slots, first on their own and then through the main window. The window finds both
// relative to the current folder, so its tests put a settings file or a textures folder there
// before build(), which already reads them. Texture slots are state shared by the whole process: a
// wanted flag and a buffer per slot, cleared around each texture test. The last tests need no
// window and compare the generated files with fixed sizes, a second generator run and the expected
// sprite layout.
const QString kShippedShortcuts = QStringLiteral(OK_SOURCE_ROOT "/resources/settings/shortcuts.ini");
// Tests link to this folder instead of copying it, so writing through such a link would change the
// files the other tests read. A test that needs damaged files makes its own textures folder.
const QString kGeneratedTextures = QStringLiteral(OK_PROGRAM_DIR "/textures");

// ---- shortcuts ----------------------------------------------------------------------------------------------

TEST(Shortcuts, ValueFormsAndModifiers) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/shortcuts.ini";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Menu]\nopen=QKeySequence::Open\nfull=QKeySequence::FullScreen\nbad=QKeySequence::Opn\n"
                   "empty=\n[Other]\nplus=Qt::Key_Plus\nleft=Qt::Key_Left\nhome=Qt::Key_Home\n"
                   "chords=Ctrl+A, Ctrl+B\ntext=Ctrl+A\n");
    }
    // value(0) gives an empty sequence when the platform has no binding for Open. The assertion
    // stops the test then, as the "open" cases would otherwise pass by comparing empty with empty.
    const QKeySequence open = QKeySequence::keyBindings(QKeySequence::Open).value(0);
    ASSERT_FALSE(open.isEmpty());
    // Modifiers are added to single keys and to plain text, so Ctrl+A with Shift becomes
    // Ctrl+Shift+A, while a standard key ignores them. Not every Qt::Key_ name is accepted:
    // Key_Left is, Key_Home gives nothing. QSettings splits the unquoted comma in "chords" into a
    // list, and only the first chord is expected.
    struct Case {
        const char* group;
        const char* name;
        Qt::KeyboardModifiers modifiers;
        QKeySequence expected;
    } cases[] = {
        {"Menu", "open", Qt::NoModifier, open},
        {"Menu", "open", Qt::ShiftModifier, open}, // no modifiers added to standard keys
        {"Menu", "full", Qt::NoModifier, QKeySequence()},
        {"Menu", "bad", Qt::NoModifier, QKeySequence()},
        {"Menu", "empty", Qt::NoModifier, QKeySequence()},
        {"Menu", "missing", Qt::NoModifier, QKeySequence()},
        {"Menu", "plus", Qt::NoModifier, QKeySequence()}, // a key under the wrong group
        {"Other", "plus", Qt::NoModifier, QKeySequence(QStringLiteral("+"))},
        {"Other", "left", Qt::ShiftModifier, QKeySequence(Qt::SHIFT | Qt::Key_Left)},
        {"Other", "home", Qt::NoModifier, QKeySequence()},
        {"Other", "chords", Qt::NoModifier, QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"Other", "text", Qt::ShiftModifier, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
        {"", "text", Qt::NoModifier, QKeySequence()},
    };
    CShortcutSettings settings(path);
    for (const Case& c : cases) {
        // The group stays set until the next call. The last case sets an empty group after "Other"
        // and must find nothing, so a group has to replace the previous one, not add to it.
        settings.setGroup(c.group);
        EXPECT_EQ(settings.keySequence(c.name, c.modifiers), c.expected) << c.group << "/" << c.name;
    }
    EXPECT_EQ(CShortcutSettings::standardKey("Quit"), int(QKeySequence::Quit));
    // HelpContents is the first standard key after UnknownKey, which is 0, so 1 is a real match
    // and not the value for an unknown name.
    EXPECT_EQ(CShortcutSettings::standardKey("HelpContents"), 1);

    // A missing file gives nothing, and no shortcut.
    CShortcutSettings none(dir.path() + "/missing.ini");
    none.setGroup("Menu");
    EXPECT_TRUE(none.keySequence("open").isEmpty());
    QWidget parent;
    EXPECT_EQ(none.createShortcut("open", &parent), nullptr);
}

TEST(Shortcuts, EveryShippedKeyIsSetAndUnique) {
    QSettings raw(kShippedShortcuts, QSettings::IniFormat);
    CShortcutSettings settings(kShippedShortcuts);
    const QStringList groups = raw.childGroups();
    for (const char* group : {"Menu", "Other", "GeometryPainter"})
        EXPECT_TRUE(groups.contains(group)) << group;
    EXPECT_EQ(QSettings(kShippedShortcuts, QSettings::IniFormat).value("Menu/openProjectAct").toString(),
              "QKeySequence::Open");
    // Kept outside the group loop, so the same keys in two different groups also count as a
    // repeat.
    QMap<QString, QString> seen; // sequence -> where
    for (const QString& group : groups) {
        raw.beginGroup(group);
        const QStringList keys = raw.childKeys();
        // QSettings groups nest, so without this the next beginGroup would look inside the current
        // one and find no keys.
        raw.endGroup();
        settings.setGroup(group);
        for (const QString& key : keys) {
            // The painter moves its shapes with the arrow keys alone, with Shift and with Ctrl.
            QList<Qt::KeyboardModifiers> uses{Qt::NoModifier};
            if (group == "GeometryPainter" && key.startsWith("move"))
                uses << Qt::ShiftModifier << Qt::ControlModifier;
            for (Qt::KeyboardModifiers modifiers : uses) {
                const QKeySequence sequence = settings.keySequence(key, modifiers);
                const QString where = group + "/" + key;
                EXPECT_FALSE(sequence.isEmpty()) << where.toStdString();
                // Portable text does not depend on the language or platform. An unset key gives an
                // empty text, so a second unset key is also reported as a repeat.
                const QString text = sequence.toString(QKeySequence::PortableText);
                EXPECT_FALSE(seen.contains(text)) << where.toStdString() << " repeats "
                                                  << seen.value(text).toStdString() << " (" << text.toStdString()
                                                  << ")";
                seen.insert(text, where);
            }
        }
    }
    // The map holds one entry per distinct sequence, so a painter "move" key adds three: alone,
    // with Shift and with Ctrl.
    EXPECT_GE(seen.size(), 23 + 3 + 6 + 12);
}

class WindowShortcuts : public oktest::MainWindowTest {
  protected:
    oktest::ScopedCurrentFolder folder;
};

TEST_F(WindowShortcuts, TheWindowTakesItsShortcutsFromTheProgramFolder) {
    QDir(folder.path()).mkpath("settings");
    // Must come before build(), because the actions have their shortcuts as soon as the window is
    // built.
    ASSERT_TRUE(QFile::copy(kShippedShortcuts, folder.path() + "/settings/shortcuts.ini"));
    HDRMainWindow& w = build();
    EXPECT_EQ(action("openProjectAct")->shortcut(), QKeySequence::keyBindings(QKeySequence::Open).value(0));
    EXPECT_EQ(action("saveProjectAsAct")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));

    // "+" zooms the preview in, pressed on the window.
    w.m_pPreview->setVisible(true);
    w.resize(900, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    // Qt triggers a window's shortcuts only while that window is active, so a key sent earlier
    // could be lost.
    QTRY_VERIFY(w.isActiveWindow());
    const int before = w.m_pPreview->zoom();
    QTest::keyClick(w.windowHandle(), Qt::Key_Plus);
    // One step goes to the next multiple of 25 above the current zoom: 110 becomes 110 - 10 + 25 =
    // 125, and 100 also becomes 125.
    EXPECT_EQ(w.m_pPreview->zoom(), before - before % 25 + 25);
}

TEST_F(WindowShortcuts, WithoutTheFileNoActionHasAShortcut) {
    HDRMainWindow& w = build();
    for (QAction* a : w.findChildren<QAction*>())
        EXPECT_TRUE(a->shortcut().isEmpty()) << a->objectName().toStdString();
    // Only shortcuts owned directly by the window count; those that nested widgets own are left
    // out.
    EXPECT_TRUE(w.findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

// ---- textures -----------------------------------------------------------------------------------------------

// A clean registry around each test: no slot wanted, none filled.
class Textures : public oktest::MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        clearRegistry();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        clearRegistry();
    }
    // Buffers and wanted flags are separate: freeing the textures leaves the flags set, so both
    // have to be reset.
    static void clearRegistry() {
        MP_FreeTextures();
        for (int slot = 0; slot < MP_TEXTURE_SLOTS; ++slot)
            MP_UI_SetTextureWanted(slot, 0);
    }
    // Runs loadTextures on the window with the given folder as its program folder.
    QString load(const QString& programFolder) {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(programFolder);
        // loadTextures reports missing files and the memory total on standard output, so the
        // captured text is what the tests examine.
        const QString out = oktest::captureStdout([this] { window->loadTextures(); });
        QDir::setCurrent(previous);
        return out;
    }
    oktest::ScopedCurrentFolder folder;
};

TEST_F(Textures, OnlyWantedSlotsAreLoaded) {
    ASSERT_TRUE(QFile::link(kGeneratedTextures, folder.path() + "/textures"));
    build();
    clearRegistry(); // the window loaded what it wanted while it was built

    // Slots 2 and 3 are always wanted.
    EXPECT_TRUE(load(folder.path()).contains("Texture Memory: 7.14222 MB\n"));
    // The total above is exactly these two: (993 x 993 + 512 x 512) texels of 6 bytes are 7489158
    // bytes, or 7.14222 MB of 1048576 bytes.
    EXPECT_NE(MP_GetTextureData(2), nullptr);
    EXPECT_NE(MP_GetTextureData(3), nullptr);
    EXPECT_EQ(MP_GetTextureData(5), nullptr);

    // A slot that is not wanted keeps what it holds.
    ASSERT_EQ(MP_UI_AllocTexture(4, 2, 2, 6, 0), 0);
    // The address is compared, not the content, so reloading the slot into a new buffer would be
    // noticed.
    const uint16_t* kept = MP_GetTextureData(4);
    load(folder.path());
    EXPECT_EQ(MP_GetTextureData(4), kept);
    EXPECT_EQ(MP_GetTextureWidth(4), 2);

    for (int slot = 2; slot <= 45; ++slot)
        MP_UI_SetTextureWanted(slot, 1);
    EXPECT_TRUE(load(folder.path()).contains("Texture Memory: 76.7047 MB\n"));
    // Slot 32 stays empty even when wanted. Slots 40 to 45 add 0.5625 MB to the 76.1422 MB of the
    // slots up to 39, which is six times 128 x 128 x 6 bytes.
    for (int slot = 2; slot <= 45; ++slot)
        EXPECT_EQ(MP_GetTextureData(slot) != nullptr, slot != 32) << "slot " << slot;
    // A texture that is not square shows whether width and height were swapped.
    EXPECT_EQ(MP_GetTextureWidth(34), 768);
    EXPECT_EQ(MP_GetTextureHeight(34), 1024);
}

// The window wants the two fixed textures and the five structure sets its operators offer; with the
// generated files that is 76.1422 MB.
TEST_F(Textures, ConstructionWantsTheOfferedStructureSets) {
    ASSERT_TRUE(QFile::link(kGeneratedTextures, folder.path() + "/textures"));
    build();
    std::vector<int> wanted;
    // Scans the whole range, so a wanted slot outside 2 to 39 fails the comparison as well.
    for (int slot = 0; slot < MP_TEXTURE_SLOTS; ++slot)
        if (MP_UI_GetTextureWanted(slot))
            wanted.push_back(slot);
    std::vector<int> expected;
    for (int slot = 2; slot <= 39; ++slot)
        if (slot != 32)
            expected.push_back(slot);
    EXPECT_EQ(wanted, expected);
    // Drops only the buffers. clearRegistry() would also erase the flags set during construction,
    // which the next load has to follow.
    MP_FreeTextures();
    EXPECT_TRUE(load(folder.path()).contains("Texture Memory: 76.1422 MB\n"));
}

TEST_F(Textures, MissingShortAndLongFiles) {
    const QString textures = folder.path() + "/textures";
    QDir().mkpath(textures);
    auto writeFile = [&](const QString& name, const QByteArray& bytes) {
        QFile file(textures + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // 2d_structure.dat is missing, 2d_cubes.dat short, 2d_bubble1.dat longer than its 128 x 128 texels.
    writeFile("2d_cubes.dat", QByteArray(512 * 512 * 6 - 1, '\x11'));
    QByteArray bubble(128 * 128 * 6 + 600, '\0');
    // Neighbouring bytes differ by 7, so data read from an offset of a few bytes would not match.
    for (int i = 0; i < bubble.size(); ++i)
        bubble[i] = char(i * 7);
    writeFile("2d_bubble1.dat", bubble);
    build();
    // Building the window marked many more slots as wanted. Without this reset their missing files
    // would be reported too, and the count of two below would not hold.
    clearRegistry();

    ASSERT_EQ(MP_UI_AllocTexture(2, 4, 4, 6, 0), 0); // an earlier picture in a slot whose file is gone
    MP_UI_SetTextureWanted(40, 1);
    const QString out = load(folder.path());
    EXPECT_TRUE(out.contains("Texture missing or short: 2d_structure.dat\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("Texture missing or short: 2d_cubes.dat\n")) << out.toStdString();
    EXPECT_EQ(out.count("Texture missing or short"), 2);
    // A wanted slot whose file cannot be loaded is emptied, unlike an unwanted slot, which keeps
    // its picture.
    EXPECT_EQ(MP_GetTextureData(2), nullptr);
    // One byte too few, 1572863 instead of 1572864, is enough to leave the slot with no data and a
    // width of -1.
    EXPECT_EQ(MP_GetTextureData(3), nullptr);
    EXPECT_EQ(MP_GetTextureWidth(3), -1);
    ASSERT_NE(MP_GetTextureData(40), nullptr);
    EXPECT_EQ(std::memcmp(MP_GetTextureData(40), bubble.constData(), 128 * 128 * 6), 0);
    // Only the slot that was filled counts, and without the 600 surplus bytes: 98304 bytes are
    // 0.09375 MB.
    EXPECT_TRUE(out.contains(QString("Texture Memory: %1 MB").arg(128.0 * 128 * 6 / 1048576, 0, 'g', 6)));
}

TEST(TextureFiles, TheGeneratorWritesExactRepeatableFiles) {
    const QDir generated(kGeneratedTextures);
    const QStringList files = generated.entryList({"*.dat"}, QDir::Files, QDir::Name);
    // One file for each slot from 2 to 45 except 32.
    EXPECT_EQ(files.size(), 43);
    QTemporaryDir again;
    QProcess run;
    run.start(QStringLiteral(OK_PROGRAM_DIR "/program/ok_texturegen"), {again.path()});
    // Waits up to five minutes; the result is also false when the generator could not be started.
    ASSERT_TRUE(run.waitForFinished(300000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    struct Size {
        const char* pattern;
        int width, height;
    } sizes[] = {{"2d_structure.dat", 993, 993}, {"2d_cubes.dat", 512, 512}, {"2d_Fabric0", 512, 512},
                 {"2d_crack0", 512, 512},        {"2d_paper0", 512, 512},    {"2d_metal0", 512, 512},
                 {"2d_puzzle1", 1024, 768},      {"2d_puzzle2", 768, 1024},  {"2d_puzzle3", 512, 512},
                 {"2d_puzzle4", 1024, 1024},     {"2d_puzzle5", 1024, 768},  {"2d_puzzle6", 768, 1024},
                 {"2d_puzzle7", 512, 512},       {"2d_bubble", 128, 128}};
    for (const QString& name : files) {
        // Stays -1 for a name that fits no pattern, so an unlisted file fails the size check. No
        // pattern is the beginning of another, so at most one fits a name.
        qint64 expected = -1;
        for (const Size& s : sizes)
            if (name.startsWith(QLatin1String(s.pattern)))
                expected = qint64(s.width) * s.height * 6;
        EXPECT_EQ(QFileInfo(generated.filePath(name)).size(), expected) << name.toStdString();
        QFile a(generated.filePath(name)), b(again.path() + "/" + name);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name.toStdString();
        // Compared inside EXPECT_TRUE so that a difference does not print both files in full.
        EXPECT_TRUE(a.readAll() == b.readAll()) << name.toStdString() << " differs between two runs";
    }
}

TEST(TextureFiles, TheCubeSheetHasRedOnlyInsideItsSprites) {
    QFile file(kGeneratedTextures + "/2d_cubes.dat");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 512 * 512 * 6);
    const auto* texels = reinterpret_cast<const uint16_t*>(bytes.constData());
    // Three 16-bit values per texel with red first: red(1, 64) reads index (64 x 512 + 1) x 3 =
    // 98307.
    const auto red = [&](int x, int y) { return texels[(size_t(y) * 512 + size_t(x)) * 3]; };
    for (int n = 1; n <= 8; ++n) {
        // Each sprite sits at the left of its own band of 64 rows: sprite 1 starts at row 0 with
        // side 6, sprite 8 at row 448 with side 34.
        const int top = 64 * (n - 1), side = 4 * n + 2;
        EXPECT_GT(red(side / 2, top + side / 2), 0) << "centre of sprite " << n;
        EXPECT_GT(red(0, top + side / 2), 0) << "left edge of sprite " << n;
        EXPECT_EQ(red(0, top), 0) << "corner of sprite " << n;
        for (int y = top; y < top + 64; ++y)
            for (int x = 0; x < 512; ++x)
                if (x >= side || y >= top + side) {
                    // An assertion stops at the first wrong texel instead of reporting thousands.
                    ASSERT_EQ(red(x, y), 0) << "outside sprite " << n << " at " << x << "," << y;
                }
    }
    for (int y = 512 - 1; y >= 8 * 64; --y)
        for (int x = 0; x < 512; ++x)
            ASSERT_EQ(red(x, y), 0);
}

} // namespace
