// The files start-up writes for the desktop and the first-start page, and the console form of FreeImage's
// messages.
#include "program/ProgramStartup.h"
#include "program/WindowsRegistryHelper.h"
#include "startup_support.h"
#include "support/scoped_home.h"

#include <FreeImage.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTranslator>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

using oktest::readText;

// Tests here drive start-up functions directly and judge them by what they leave behind: files in
// the data, configuration and settings folders, addresses handed to an opener, captured standard
// output, or returned values. Registration cases plant an earlier state with writeText, run the
// helper, then compare the files as text. Because state persists on disk within a test, repeated
// calls stand for repeated starts, and their order matters. A failed assertion in writeText leaves
// only that helper, so the calling test runs on without the planted file.
void writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// GoogleTest builds a new fixture for each test, so runs within one test share the same home and a
// second run meets the files of the first.
class Registration : public testing::Test {
  protected:
    // Each call builds its own helper, so nothing but the files carries over between two runs. The
    // text printed meanwhile replaces that of the run before.
    bool run(const QString& program) {
        WindowsRegistryHelper helper;
        helper.setFolders(home.dataFolder(), home.configFolder());
        helper.setProgram(program);
        // captureStdout returns the printed text, so the verdict of registerFileType has to leave
        // the lambda through this reference.
        bool result = false;
        output = oktest::captureStdout(
            [&] { result = helper.registerFileType("Orvane Kestova.Project", "Orvane Kestova Projektdatei",
                                                   ".orvaneProject", 1); });
        return result;
    }
    // The type definition and the entry lie below the data folder, the defaults below the
    // configuration folder; run() passes the helper the same two roots.
    QString mimeFile() const { return home.dataFolder() + "/mime/packages/orvane-kestova-project.xml"; }
    QString entryFile() const { return home.dataFolder() + "/applications/orvane-kestova.desktop"; }
    QString defaultsFile() const { return home.configFolder() + "/mimeapps.list"; }

    oktest::ScopedHome home;
    QString output;
};

TEST_F(Registration, WritesTheTypeAndTheEntryOnceAndQuotesThePath) {
    // The blank in "My Programs" puts the quoting to the test; an unquoted Exec line would break
    // the path into two arguments.
    const QString program = home.path() + "/My Programs/orvane-kestova-professional";
    ASSERT_TRUE(run(program));
    const QString mime = readText(mimeFile());
    EXPECT_TRUE(mime.contains("<mime-type type=\"application/x-orvane-kestova-project\">"));
    // The pattern is case-sensitive, matching the command line, where "/p/x.orvaneproject" opens
    // nothing.
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.orvaneProject\" case-sensitive=\"true\"/>"));
    EXPECT_TRUE(mime.contains("<comment>Orvane Kestova Projektdatei</comment>"));
    const QString entry = readText(entryFile());
    // The line breaks at both ends pin the whole line. The field code %f, one file, must stay
    // outside the quotes to be expanded.
    EXPECT_TRUE(entry.contains("\nExec=\"" + program + "\" %f\n")) << entry.toStdString();
    // The program is offered for its projects and for the photographs it opens, in English and German.
    EXPECT_TRUE(entry.contains("\nMimeType=application/x-orvane-kestova-project;image/"));
    // The closing semicolon is part of each match, so a longer type name that merely begins the
    // same does not pass.
    for (const char* type : {"image/jpeg;", "image/tiff;", "image/png;", "image/x-portable-pixmap;",
                             "image/x-portable-floatmap;", "image/x-canon-cr2;", "image/x-nikon-nef;",
                             "image/x-adobe-dng;", "image/x-sony-arw;"})
        EXPECT_TRUE(entry.contains(QLatin1String(type))) << type;
    EXPECT_TRUE(entry.contains("\nComment=Photo finishing")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nComment[de]=Fotobearbeitung")) << entry.toStdString();
    const QString validator = QStringLiteral("/usr/bin/desktop-file-validate");
    // The validator is optional: where it is not installed the text checks above still count and
    // the test does not fail.
    if (QFileInfo(validator).isExecutable()) {
        QProcess validate;
        validate.start(validator, {entryFile()});
        ASSERT_TRUE(validate.waitForFinished(20000));
        // The streamed readAll() is evaluated only when the check fails, so after a success the
        // next line still sees everything the validator printed.
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
        EXPECT_EQ(validate.readAllStandardOutput(), QByteArray());
    }
    // The icon path is built from the program's own folder plus "images", and unlike the Exec path
    // it carries no quotes around the blank.
    EXPECT_TRUE(entry.contains("\nIcon=" + home.path() + "/My Programs/images/orvane-kestova.png\n"));
    EXPECT_TRUE(readText(defaultsFile()).contains(
        "[Default Applications]\napplication/x-orvane-kestova-project=orvane-kestova.desktop\n"));

    // A second start finds everything in place and writes nothing.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString& path : {mimeFile(), entryFile(), defaultsFile()}) {
        QFile file(path);
        // ReadWrite keeps the content, where WriteOnly alone would truncate the file and the
        // second run would find it empty.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(run(program));
    // With the times set back an hour, even a rewrite with identical content would show. Whole
    // seconds are compared, so a file system that drops fractions does no harm.
    for (const QString& path : {mimeFile(), entryFile(), defaultsFile()})
        EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch()) << path.toStdString();

    // Characters the entry's quoting reserves are escaped.
    EXPECT_EQ(WindowsRegistryHelper::execArgument("/a b/$x\"y"), "\"/a b/\\\\$x\\\\\"y\"");
}

TEST_F(Registration, AnotherProgramsDefaultStays) {
    const QByteArray theirs = "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                              "application/x-orvane-kestova-project=other.desktop\nimage/png=viewer.desktop\n";
    // A default for our type already names another program here, and the comparison below covers
    // the entire file, so group order and blank lines must survive too. The run still reports
    // success.
    writeText(defaultsFile(), theirs);
    ASSERT_TRUE(run(home.path() + "/bin/orvane-kestova-professional"));
    EXPECT_EQ(readText(defaultsFile()).toUtf8(), theirs);

    // Without an entry for the type, ours joins the other defaults.
    writeText(defaultsFile(), "[Default Applications]\nimage/png=viewer.desktop\n\n[Added Associations]\n");
    ASSERT_TRUE(run(home.path() + "/bin/orvane-kestova-professional"));
    // The new line goes to the end of its own group, after image/png and before the blank line,
    // not to the end of the file.
    EXPECT_EQ(readText(defaultsFile()), "[Default Applications]\nimage/png=viewer.desktop\n"
                                        "application/x-orvane-kestova-project=orvane-kestova.desktop\n\n"
                                        "[Added Associations]\n");
}

TEST_F(Registration, AnUnwritableFolderGivesOneLine) {
    // A plain file with the folder's name blocks its creation even for a user whom file
    // permissions would not stop.
    writeText(home.dataFolder() + "/applications", "a file where the folder goes");
    EXPECT_FALSE(run(home.path() + "/bin/orvane-kestova-professional"));
    EXPECT_EQ(output.count('\n'), 1) << output.toStdString();
    EXPECT_TRUE(output.startsWith("File type registration failed: ")) << output.toStdString();
}

// Windows and message boxes without a title of their own, and the window system, name the program, not the
// executable.
TEST(DisplayName, IsTheProgramsNameOnceTheTranslationIsLoaded) {
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(OK_PROGRAM_DIR) + "/translations/tarvik_en_GB.qm"));
    // The display name is taken from the translation, so the translator must be installed before
    // ApplyDisplayName runs.
    QCoreApplication::installTranslator(&english);
    Startup::ApplyDisplayName();
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Orvane Kestova Pro"));
    EXPECT_EQ(Startup::programDisplayName(), QStringLiteral("Orvane Kestova Pro"));
    // Translator and display name belong to the application object, which later tests in this
    // process share.
    QCoreApplication::removeTranslator(&english);
    QGuiApplication::setApplicationDisplayName(QString());
}

TEST(FirstStartPage, OpensOnTheFirstTwoStartsAndOnlyWebAddresses) {
    oktest::ScopedHome home;
    QTemporaryDir program;
    const QString link = program.path() + "/settings/link_orvane.ini";
    QList<QUrl> opened;
    // The opener takes the place of the browser and only collects the addresses.
    const auto opener = [&](const QUrl& url) { opened << url; };

    // No link file, or no address in it: "oem.ini" is not touched.
    Startup::FirstStartPage(program.path(), opener);
    writeText(link, "[General]\nother=1\n");
    Startup::FirstStartPage(program.path(), opener);
    EXPECT_FALSE(QFileInfo::exists(home.settingsFolder() + "oem.ini"));

    writeText(link, "[General]\nopenbrowserpage=https://example.org/welcome\n");
    // The calls without an address counted nothing, so this loop begins at the first start. Starts
    // one and two open the page; the third only raises "loaded" to 3.
    for (int i = 0; i < 3; ++i)
        Startup::FirstStartPage(program.path(), opener);
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://example.org/welcome"), QUrl("https://example.org/welcome")}));
    EXPECT_EQ(QSettings(home.settingsFolder() + "oem.ini", QSettings::IniFormat).value("loaded").toInt(), 3);

    // A local address never opens, not even on a first start.
    QFile::remove(home.settingsFolder() + "oem.ini");
    opened.clear();
    writeText(link, "[General]\nopenbrowserpage=file:///etc/passwd\n");
    Startup::FirstStartPage(program.path(), opener);
    EXPECT_TRUE(opened.isEmpty());
}

TEST(FreeImageMessages, GoToStandardOutputFramed) {
    // A known format puts its name on a line before the message; FIF_UNKNOWN below leaves that
    // line out.
    const QString known = oktest::captureStdout([] { Startup::FreeImageMessage(FIF_JPEG, "bad marker"); });
    EXPECT_EQ(known, "\n*** JPEG Format\nbad marker\n ***\n");
    const QString unknown = oktest::captureStdout([] { Startup::FreeImageMessage(FIF_UNKNOWN, "no format"); });
    EXPECT_EQ(unknown, "\n*** no format\n ***\n");

    // While the start-up log stands in for standard output, the message still goes to the real one.
    oktest::ScopedHome home;
    QString logged;
    // The log opens and closes inside the capture, so standard output is handed back before the
    // capture ends. The printf line lands in the log, the message in the capture.
    const QString real = oktest::captureStdout([&] {
        ASSERT_TRUE(Startup::OpenStartupLog());
        std::printf("a log line\n");
        Startup::FreeImageMessage(FIF_PNG, "short file");
        Startup::CloseStartupLog();
    });
    EXPECT_EQ(real, "\n*** PNG Format\nshort file\n ***\n");
    QFile log(home.settingsFolder() + "startup.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), "a log line\n");
}

TEST(CommandLine, RelativeArgumentsBecomeAbsolute) {
    char program[] = "prog", a[] = "a.jpg", b[] = "sub/b.jpg", opt[] = "-rawdevelopment", abs[] = "/x/c.jpg";
    char* argv[] = {program, opt, a, b, abs, nullptr};
    // The count of 5 includes the program name, which the result drops, but not the closing null
    // pointer. The option and the absolute path pass unchanged, while "a.jpg" becomes
    // "/start/here/a.jpg".
    const QStringList args = Startup::AbsoluteArguments(5, argv, "/start/here");
    EXPECT_EQ(args, (QStringList{"-rawdevelopment", "/start/here/a.jpg", "/start/here/sub/b.jpg", "/x/c.jpg"}));
    // Arguments are joined by single blanks without quotes, so whoever reads the line has to find
    // the path ends again.
    EXPECT_EQ(Startup::JoinedCommandLine(args), "-rawdevelopment /start/here/a.jpg /start/here/sub/b.jpg /x/c.jpg");
    EXPECT_EQ(Startup::JoinedCommandLine({}), "");
}

} // namespace
