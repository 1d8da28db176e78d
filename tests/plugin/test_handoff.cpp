// The hand-off: export file names, the private import folder and what may be planted in it, the settings file
// the program writes, and the start of the program with the export path as its one argument.
#include "plugin_test_support.h"

#include "plugin/ExportFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>

#include <pwd.h>

namespace {

using oktest::exists;
using oktest::readFileBytes;
using oktest::writeFileBytes;
using okhost::SimulatedHost;

// These tests cover the hand-off in two ways: they call the module's functions directly to check
// names, folders and the settings file, and they run whole exports through the simulated host. The
// fixture gives each test a fresh HOME and runtime folder, so no settings file exists until a test
// writes one. That is why an export without settings is expected to end with ResultLaunchFailed:
// the launch comes after the writing, so this code also tells that the file was written.
class PluginHandOff : public oktest::PluginEnvTest {};

// File names from the document's name: the last path part, without its extension, every other character than
// letters, digits and "+-()_" as "_", then the file kind's extension.
TEST_F(PluginHandOff, FileNamesTable) {
    struct Row {
        std::string document;
        int16_t depth;
        std::string name;
    };
    using namespace okplugin;
    // In the first row the extension ".tif" goes, then the blank and the remaining dot each become
    // "_". Both slash kinds separate path parts, whichever comes last. The literals are split
    // after \xDC and \x9C because the letters "be" that follow are hex digits and would be read as
    // part of the escape. The last two rows leave nothing of the name, so an empty result is
    // expected.
    for (const Row& r : {Row{"Mein Bild.final.tif", 8, "Mein_Bild_final.ppm"},
                         Row{"Mein Bild.final.tif", 16, "Mein_Bild_final.ppm"},
                         Row{"Mein Bild.final.tif", 32, "Mein_Bild_final.pfm"},
                         Row{"D:\\Bilder\\\xDC" "bersicht 1.psd", 8, "_bersicht_1.ppm"},
                         Row{"/home/a/\xC3\x9C" "bersicht.psd", 8, "__bersicht.ppm"}, // UTF-8: one "_" a byte
                         Row{"a/b\\c.d/e.tif", 8, "e.ppm"},
                         Row{"x\\y/z.tif", 8, "z.ppm"},
                         Row{"(Kopie)+1-2_3", 8, "(Kopie)+1-2_3.ppm"},
                         Row{".psd", 8, ""},
                         Row{"Ordner/", 8, ""}}) {
        ExportRecord rec{};
        rec.imageMode = r.depth == 8 ? ModeRGB : r.depth == 16 ? ModeRGB48 : ModeRGB96;
        rec.depth = r.depth;
        rec.planes = 3;
        // The name is stored with its length in the first byte and the characters after it, so a
        // row's document name may have at most 255 bytes.
        rec.filename[0] = static_cast<uint8_t>(r.document.size());
        std::memcpy(rec.filename + 1, r.document.data(), r.document.size());
        // The old value shows that a refused name is cleared: the rows with an empty result
        // compare against "", not against "old".
        std::string name = "old";
        EXPECT_EQ(BuildExportFileName(&rec, name), !r.name.empty()) << r.document;
        EXPECT_EQ(name, r.name) << r.document;
    }
}

TEST_F(PluginHandOff, EachExportEmptiesTheFolderFirst) {
    SimulatedHost first;
    okhost::Document d = okhost::PatternDocument(okplugin::ModeRGB, 8, 3, 5, 5);
    d.fileName = "eins.tif";
    first.setDocument(d);
    first.exportDocument();
    ASSERT_TRUE(exists(importFolder() + "/eins.ppm"));
    // The subfolder is made between the two exports, so the second one meets both a file to remove
    // and a folder to keep.
    ASSERT_EQ(::mkdir((importFolder() + "/keep").c_str(), 0700), 0);

    SimulatedHost second;
    d.fileName = "zwei.tif";
    second.setDocument(d);
    second.exportDocument();
    EXPECT_FALSE(exists(importFolder() + "/eins.ppm"));
    EXPECT_TRUE(exists(importFolder() + "/zwei.ppm"));
    EXPECT_TRUE(oktest::isDirectory(importFolder() + "/keep")); // folders are left alone

    // A name that comes out empty fails with -50 after the folder was emptied.
    SimulatedHost third;
    d.fileName = ".psd";
    third.setDocument(d);
    EXPECT_EQ(third.exportDocument(), okplugin::ResultParameterError);
    EXPECT_FALSE(exists(importFolder() + "/zwei.ppm"));
}

// A path longer than 259 bytes is refused instead of being cut to another file's name.
TEST_F(PluginHandOff, PathsLongerThan259BytesAreRefused) {
    const std::string folder = importFolder() + "/";
    // The temporary root has 20 characters, "/runtime" 8 and "/TarvikImport/" 14, so the folder
    // takes 42 bytes and 217 are left. The lengths tried, 217 and 218, give paths of 259 and 260
    // bytes, and both still fit the one-byte length of the document name.
    const size_t room = 259 - folder.size(); // bytes left for the file name, ".ppm" included
    ASSERT_GT(room, 10u);
    for (size_t length : {room, room + 1}) {
        SCOPED_TRACE(length);
        SimulatedHost host;
        okhost::Document d = okhost::PatternDocument(okplugin::ModeRGB, 8, 3, 3, 3);
        // ".tif" and ".ppm" are equally long, so the document name has exactly the length of the
        // export name made from it.
        d.fileName = std::string(length - 4, 'n') + ".tif";
        host.setDocument(d);
        const int16_t code = host.exportDocument();
        if (length == room) {
            // With no settings file the export stops at the launch, which means the path of
            // exactly 259 bytes was accepted and the file written.
            EXPECT_EQ(code, okplugin::ResultLaunchFailed);
            EXPECT_TRUE(exists(folder + std::string(length - 4, 'n') + ".ppm"));
        } else {
            EXPECT_EQ(code, okplugin::ResultParameterError);
            // A name cut by one letter, 213 times "n" plus ".ppm", would bring the path back to
            // 259 bytes; a file of that name would mean that the path was shortened instead of
            // refused.
            EXPECT_FALSE(exists(folder + std::string(length - 4, 'n').substr(0, room - 4) + ".ppm"));
            EXPECT_FALSE(exists(folder + std::string(room, 'n')));
        }
    }
}

TEST_F(PluginHandOff, ImportFolderIsPrivate) {
    std::string folder;
    // Created with mode 0700 in the private runtime folder.
    ASSERT_TRUE(PrepareImportFolder(folder, true));
    EXPECT_EQ(folder, importFolder());
    struct stat st;
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so the comparison fails
    // if any of those is set as well.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // An own folder open to others is closed again.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_TRUE(PrepareImportFolder(folder, true));
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A symbolic link in its place is refused, and its target is left alone.
    const std::string elsewhere = root_ + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0777), 0);
    writeFileBytes(elsewhere + "/victim", "data");
    // The real folder has to go first, because symlink fails when the name is already taken.
    oktest::removeTree(folder);
    ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
    EXPECT_FALSE(PrepareImportFolder(folder, true));
    EXPECT_EQ(readFileBytes(elsewhere + "/victim"), "data");
    SimulatedHost host;
    host.setDocument(okhost::PatternDocument(okplugin::ModeRGB, 8, 3, 3, 3));
    // The refusal also has to reach the host: the whole export ends with an error, and the next
    // check shows that nothing was written through the link.
    EXPECT_EQ(host.exportDocument(), okplugin::ResultParameterError);
    EXPECT_FALSE(exists(elsewhere + "/Bild.ppm"));
    ::unlink(importFolder().c_str());

    // A folder of another user is refused.
    ASSERT_EQ(::mkdir(importFolder().c_str(), 0700), 0);
    // As root this is the uid of "nobody", or 65534 when there is no such account. For other users
    // the value is 0 and stays unused.
    const uid_t other = ::geteuid() == 0 ? ::getpwnam("nobody") ? ::getpwnam("nobody")->pw_uid : 65534 : 0;
    // Giving a folder to another user takes root's rights, so this part is passed over for
    // ordinary users. The group -1 in chown leaves the group as it is.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(importFolder().c_str(), other, static_cast<gid_t>(-1)), 0);
        EXPECT_FALSE(PrepareImportFolder(folder, true));
    }
    // The folder must be gone before a plain file can be written under the same name.
    oktest::removeTree(importFolder());

    // A plain file in its place is refused too.
    writeFileBytes(importFolder(), "x");
    EXPECT_FALSE(PrepareImportFolder(folder, true));
    ::unlink(importFolder().c_str());
}

// Without a private runtime folder the import folder goes into the user's cache folder, made when missing.
TEST_F(PluginHandOff, BaseFolderFallsBackToTheCache) {
    std::string folder;
    {
        // The fixture has already unset XDG_CACHE_HOME, so with the runtime folder unset too, HOME
        // is what decides the place. The variable gets its old value back at the end of the block.
        oktest::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
        ASSERT_TRUE(PrepareImportFolder(folder, false));
        EXPECT_EQ(folder, home_ + "/.cache/TarvikImport");
    }
    {
        // XDG_RUNTIME_DIR still names this folder, so its mode alone must make the module turn to
        // the cache.
        ASSERT_EQ(::chmod(runtime_.c_str(), 0755), 0); // open to others: not used
        oktest::ScopedEnv cache("XDG_CACHE_HOME", root_ + "/cache");
        ASSERT_TRUE(PrepareImportFolder(folder, false));
        EXPECT_EQ(folder, root_ + "/cache/TarvikImport");
        // A relative runtime folder is passed over in the same way. The cache setting above is
        // still in force, so the expected folder does not change.
        oktest::ScopedEnv relative("XDG_RUNTIME_DIR", "relative/run");
        ASSERT_TRUE(PrepareImportFolder(folder, false));
        EXPECT_EQ(folder, root_ + "/cache/TarvikImport");
    }
}

// A symbolic link planted under the export file's name is removed, not written through.
TEST_F(PluginHandOff, PlantedLinkIsRemovedAndItsTargetStays) {
    std::string folder;
    // The folder must exist before links can be planted in it; the export below then meets them as
    // leftovers.
    ASSERT_TRUE(PrepareImportFolder(folder, false));
    const std::string target = root_ + "/target";
    writeFileBytes(target, "keep me");
    ASSERT_EQ(::symlink(target.c_str(), (folder + "/Bild.ppm").c_str()), 0);
    // The target of this link does not exist. The later check still notices the link, because
    // exists() uses lstat, which looks at the entry itself and not at what it points to.
    ASSERT_EQ(::symlink((root_ + "/missing").c_str(), (folder + "/dangling").c_str()), 0);
    SimulatedHost host;
    okhost::Document d = okhost::PatternDocument(okplugin::ModeRGB, 8, 3, 3, 3);
    host.setDocument(d);
    EXPECT_EQ(host.exportDocument(), okplugin::ResultLaunchFailed);
    EXPECT_EQ(readFileBytes(target), "keep me");
    struct stat st;
    // lstat again looks at the entry itself: a link left in place would show up as a link here,
    // even though its target is a regular file.
    ASSERT_EQ(::lstat((folder + "/Bild.ppm").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(exists(folder + "/dangling"));
    EXPECT_EQ(readFileBytes(folder + "/Bild.ppm"), oktest::expectedExport(d));

    // The export file is never opened through a link or over an existing file.
    int fd = -1;
    ASSERT_EQ(::symlink(target.c_str(), (folder + "/link").c_str()), 0);
    EXPECT_FALSE(FileOpen(fd, (folder + "/link").c_str(), true, true));
    EXPECT_FALSE(FileOpen(fd, (folder + "/Bild.ppm").c_str(), true, true));
    // Both refused calls must leave the descriptor as it was, so a caller can still tell from -1
    // that nothing is open.
    EXPECT_EQ(fd, -1);
    EXPECT_THROW(FileOpen(fd, "", true, true), EError);
}

// --- the settings file ---------------------------------------------------------------------------------------

// The settings file as the program writes it, through QSettings.
std::string WriteWithQSettings(const std::string& path, const QString& folder) {
    {
        // The inner block destroys the settings object before the file is read back. A key without
        // a group is stored by QSettings under [General], the section the module looks in.
        QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
        settings.setValue("ApplicationPath", folder);
        settings.sync();
    }
    return readFileBytes(path);
}

TEST_F(PluginHandOff, SettingsFileTable) {
    const std::string app = "/opt/Orvane Kestova";
    // With the section, fifteen keys make sixteen entries before the key.
    std::string fourteen;
    // The section line counts as an entry too: these 14 keys make 15 entries, after which the key
    // is still found. One more key makes 16, and it is not.
    for (int i = 0; i < 14; ++i)
        fourteen += "k" + std::to_string(i) + "=v\n";
    const std::string fifteen = fourteen + "k14=v\n";
    struct Row {
        const char* what;
        std::string content;
        std::optional<std::string> folder;
    };
    // This text is 46 bytes long: 10 for the section line, 16 for the key with "=", 19 for the
    // folder and 1 for the line end. The size rows fill it up with 976 or 977 line feeds, and
    // since empty lines do not count as entries, the size alone decides.
    const std::string pad1022 = "[General]\nApplicationPath=" + app + "\n";
    // A row without a folder expects the read to fail. A folder that is found comes back with a
    // slash at its end. Once [General] has been met the search runs on into later sections, unless
    // a section carries the key's own name.
    const Row rows[] = {
        {"LF line ends", "[General]\nApplicationPath=" + app + "\n", app + "/"},
        {"CR LF line ends", "[General]\r\nApplicationPath=" + app + "\r\n", app + "/"},
        {"blanks and tabs around", "  [ General ]  \n\tApplicationPath \t=  " + app + " \n", app + "/"},
        {"last line without line end is lost", "[General]\nApplicationPath=" + app, std::nullopt},
        {"key in a later section", "[General]\nx=1\n[Other]\nApplicationPath=" + app + "\n", app + "/"},
        {"key before the section", "ApplicationPath=/wrong\n[General]\nApplicationPath=" + app + "\n", app + "/"},
        {"other letter case of the key", "[General]\napplicationpath=" + app + "\n", std::nullopt},
        {"other letter case of the section", "[general]\nApplicationPath=" + app + "\n", std::nullopt},
        {"section of that name ends the search", "[General]\n[ApplicationPath]\nApplicationPath=/x\n", std::nullopt},
        {"16 entries before the key", "[General]\n" + fifteen + "ApplicationPath=" + app + "\n", std::nullopt},
        {"15 entries before the key", "[General]\n" + fourteen + "ApplicationPath=" + app + "\n", app + "/"},
        {"comments and empty lines do not count", "; c\n\n# d\n[General]\n\nApplicationPath=" + app + "\n", app + "/"},
        {"empty file", "", std::nullopt},
        {"1022 bytes", pad1022 + std::string(1022 - pad1022.size(), '\n'), app + "/"},
        {"1023 bytes", pad1022 + std::string(1023 - pad1022.size(), '\n'), std::nullopt},
        {"quoted with escapes", "[General]\nApplicationPath=\"/a \\\"b\\\" \\\\c\"\n", "/a \"b\" \\c/"},
        {"unknown escape", "[General]\nApplicationPath=/a\\tb\n", std::nullopt},
        {"relative folder", "[General]\nApplicationPath=opt/x\n", std::nullopt},
        {"empty value", "[General]\nApplicationPath=\n", std::nullopt},
        {"equals in the value", "[General]\nApplicationPath=/a=b\n", "/a=b/"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        writeSettings(r.content);
        // The old value shows that a failed read empties the string, since failing rows compare
        // against "".
        std::string folder = "old";
        EXPECT_EQ(ReadApplicationPath(folder), r.folder.has_value());
        EXPECT_EQ(folder, r.folder.value_or(""));
    }
}

TEST_F(PluginHandOff, SettingsWrittenByTheProgramsWriterAreRead) {
    makeSettingsFolder();
    // These folders hold a comma, a semicolon, quotes, a backslash and a letter outside ASCII, so
    // the reader must undo whatever quoting and escaping the writer applies to them.
    for (const QString& folder : {QStringLiteral("/opt/My Apps, Inc/orvane"), QStringLiteral("/opt/plain"),
                                  QStringLiteral("/opt/a;b $(x) \"q\" \\s"), QString::fromUtf8("/opt/\xC3\x9C" "bersicht")}) {
        const std::string content = WriteWithQSettings(settingsFolder() + "/plugin.ini", folder);
        std::string read;
        EXPECT_TRUE(ReadApplicationPath(read)) << content;
        EXPECT_EQ(read, folder.toStdString() + "/") << content;
    }
    // "plugin.ini" wins over "Plugin.ini"; the other spelling is read when the first is missing.
    writeSettings("[General]\nApplicationPath=/upper\n", "Plugin.ini");
    // The two spellings are separate files only where file names are case-sensitive; the different
    // folders in them tell which one was read.
    writeSettings("[General]\nApplicationPath=/lower\n", "plugin.ini");
    std::string read;
    EXPECT_TRUE(ReadApplicationPath(read));
    EXPECT_EQ(read, "/lower/");
    ::unlink((settingsFolder() + "/plugin.ini").c_str());
    EXPECT_TRUE(ReadApplicationPath(read));
    EXPECT_EQ(read, "/upper/");
    // A broken "plugin.ini" is not replaced by the other spelling.
    writeSettings("", "plugin.ini");
    // "Plugin.ini" with /upper is still there, so a fallback after a failed read would return true
    // here.
    EXPECT_FALSE(ReadApplicationPath(read));

    // The settings folder follows XDG_CONFIG_HOME when it names an absolute folder, as the program's does.
    const std::string config = root_ + "/config";
    ::mkdir(config.c_str(), 0700);
    ::mkdir((config + "/Orvane Kestova Pro").c_str(), 0700);
    writeFileBytes(config + "/Orvane Kestova Pro/plugin.ini", "[General]\nApplicationPath=/elsewhere\n");
    {
        oktest::ScopedEnv configEnv("XDG_CONFIG_HOME", config);
        EXPECT_TRUE(ReadApplicationPath(read));
        EXPECT_EQ(read, "/elsewhere/");
    }
    {
        oktest::ScopedEnv configEnv("XDG_CONFIG_HOME", std::string("relative/config"));
        // settingsFolder() is built from the test's HOME whatever XDG_CONFIG_HOME says, so this
        // text lands in the folder expected to be used when the variable is relative.
        writeSettings("[General]\nApplicationPath=/home-config\n");
        EXPECT_TRUE(ReadApplicationPath(read));
        EXPECT_EQ(read, "/home-config/");
    }
}

TEST(PluginIniReader, LookupMisuseIsAnInternalError) {
    CIniReader reader;
    EXPECT_THROW(reader.Lookup("General", "ApplicationPath", nullptr), EError);
    // A missing file is an ordinary failure reported by false, unlike the null result pointer
    // above, which throws.
    EXPECT_FALSE(reader.Load("/nonexistent/plugin.ini"));
    EXPECT_FALSE(reader.Opened());
}

// --- the start of the program --------------------------------------------------------------------------------

TEST_F(PluginHandOff, LaunchGivesTheExportPathAsTheOneArgument) {
    // The second name is full of characters a shell would act on. If the path went through a
    // shell, "touch pwned" would run and leave a file in the working directory, which the last two
    // checks look for.
    for (const std::string& name : {std::string("plain"), std::string("with blanks; and $(touch pwned) `x` 'q' \"d\"")}) {
        SCOPED_TRACE(name);
        const std::string programFolder = makeProgramFolder(name);
        // The import folder's base holds the same characters.
        const std::string runtime = root_ + "/run " + std::to_string(name.size()) + "; $(touch pwned2)";
        // Mode 0700 matters: a runtime folder open to others would be passed over, and the export
        // would land in the cache folder instead.
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        oktest::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime);
        {
            // The block ends before the export so that the settings object is destroyed and its
            // value is in the file when the module reads it.
            QSettings settings(QString::fromStdString(settingsFolder() + "/plugin.ini"), QSettings::IniFormat);
            settings.setValue("ApplicationPath", QString::fromStdString(programFolder));
        }
        const std::string record = root_ + "/args";
        ::unlink(record.c_str());
        // The started program inherits this variable and writes its arguments to the named file.
        oktest::ScopedEnv stub("OK_STUB_RECORD", record);

        SimulatedHost host;
        okhost::Document d = okhost::PatternDocument(okplugin::ModeRGB, 8, 3, 640, 480);
        d.fileName = "Foto 1.jpg";
        host.setDocument(d);
        EXPECT_EQ(host.exportDocument(), 0);
        // This waits until the stub has ended, so it must come before the record is read;
        // otherwise the file could still be missing or incomplete.
        EXPECT_EQ(oktest::reapChildren(), 1);
        const std::string exportPath = runtime + "/TarvikImport/Foto_1.ppm";
        const std::string args = readFileBytes(record);
        // The stub writes the argument count and then each argument, all closed by a NUL. The NULs
        // are added as single characters because a string literal would end at the first one.
        EXPECT_EQ(args, std::string("1") + '\0' + exportPath + '\0');
        EXPECT_EQ(readFileBytes(exportPath), oktest::expectedExport(d));
        EXPECT_FALSE(exists("pwned"));
        EXPECT_FALSE(exists("pwned2"));
    }
}

TEST_F(PluginHandOff, NoProgramToStartGivesMinus30901AfterTheFileWasWritten) {
    struct Row {
        const char* what;
        int kind; // 0 no settings, 1 no program, 2 not executable, 3 a folder under the program's name
    };
    for (const Row& r : {Row{"no settings file", 0}, Row{"missing program", 1}, Row{"no execute permission", 2},
                         Row{"a folder", 3}}) {
        SCOPED_TRACE(r.what);
        // Each row needs a folder name of its own, because making a folder that already exists
        // fails the helper's check.
        const std::string programFolder = makeProgramFolder(std::string("p") + std::to_string(r.kind));
        const std::string program = programFolder + "/" + kMainProgramName;
        if (r.kind == 1)
            ::unlink(program.c_str());
        if (r.kind == 2)
            ::chmod(program.c_str(), 0644);
        // A folder with mode 0755 has its execute bits set, so a look at the permission alone
        // would take it for a program.
        if (r.kind == 3) {
            ::unlink(program.c_str());
            ::mkdir(program.c_str(), 0755);
        }
        ::unlink((settingsFolder() + "/plugin.ini").c_str());
        if (r.kind != 0)
            writeSettings("[General]\nApplicationPath=" + programFolder + "\n");
        const std::string record = root_ + "/args";
        oktest::ScopedEnv stub("OK_STUB_RECORD", record);
        SimulatedHost host;
        okhost::Document d = okhost::PatternDocument(okplugin::ModeGrayScale, 8, 1, 20, 10);
        host.setDocument(d);
        EXPECT_EQ(host.exportDocument(), okplugin::ResultLaunchFailed);
        // The failure must be noticed without leaving a child behind: with none to wait for, the
        // helper returns 0 at once.
        EXPECT_EQ(oktest::reapChildren(), 0);
        EXPECT_FALSE(exists(record));
        // The document has one grey plane, so the expected bytes hold each sample three times. The
        // complete file must be there although the launch failed.
        EXPECT_EQ(readFileBytes(importFolder() + "/Bild.ppm"), oktest::expectedExport(d));
    }
}

} // namespace
