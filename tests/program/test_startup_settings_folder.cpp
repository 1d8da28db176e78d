// The per-user settings folder: where it lies, the move from the place earlier versions used, and that it
// and its files belong to the user alone.
#include "engine/mp_settings_folder.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "model/scoped_home.h"
#include "model/services/CApplicationSettings.h"
#include "program/ProgramStartup.h"
#include "support/small_tmpfs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

void writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every entry below the folder with its bytes (files), its target (links) or nothing (folders).
QMap<QString, QByteArray> tree(const QString& folder) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString name = entry.filePath().mid(folder.size());
        entries.insert(name, entry.isSymLink() ? entry.symLinkTarget().toUtf8()
                             : entry.isDir()   ? QByteArray("<folder>")
                                               : readFile(entry.filePath()));
    }
    return entries;
}

// An earlier version's folder: settings, an undo point and a link.
void fillLegacy(const QString& legacy) {
    ASSERT_TRUE(QDir().mkpath(legacy + "temp0"));
    writeFile(legacy + "options.ini", "[paths]\nprojects=/mine\n");
    writeFile(legacy + "statistic.ini", "[General]\nm_iAboutOpened=4\n");
    writeFile(legacy + "temp0/undo.dat", QByteArray(70000, 'u'));
    ASSERT_TRUE(QFile::link("/nowhere/else", legacy + "link"));
}

TEST(SettingsFolder, LiesInTheConfigurationFolderAndEveryReaderUsesIt) {
    oktest::ScopedHome home;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    struct Case {
        const char* config; // null: unset
        QString expected;
    } cases[] = {
        {nullptr, home.path() + "/.config/Orvane Kestova Pro/"},
        {"/srv/cfg", "/srv/cfg/Orvane Kestova Pro/"},
        {"/srv/cfg/", "/srv/cfg/Orvane Kestova Pro/"},
        {"relative/cfg", home.path() + "/.config/Orvane Kestova Pro/"}, // only an absolute path counts
        {"", home.path() + "/.config/Orvane Kestova Pro/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config ? c.config : "(unset)");
        if (c.config)
            qputenv("XDG_CONFIG_HOME", c.config);
        else
            qunsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(SettingsFolder::path(), c.expected);
        EXPECT_EQ(CApplicationSettings::settingsFolder(), c.expected);
        EXPECT_EQ(Startup::settingsFolder(), c.expected);
        EXPECT_EQ(OpenCLManager::kernelIniPath(), c.expected + "kernel.ini");
        EXPECT_EQ(SettingsFolder::legacyPath(), home.path() + "/Orvane Kestova Pro/");
    }
    qputenv("XDG_CONFIG_HOME", previous);
    EXPECT_EQ(SettingsFolder::path(), home.settingsFolder());
}

TEST(SettingsFolder, AnEarlierFolderMovesOnceWithEverythingInIt) {
    oktest::ScopedHome home;
    const QString legacy = SettingsFolder::legacyPath();
    const QString target = SettingsFolder::path();
    fillLegacy(legacy);
    const auto before = tree(legacy);

    // The configuration folder does not exist yet: it is made, closed to others.
    ASSERT_FALSE(QFileInfo::exists(home.configFolder()));
    EXPECT_EQ(SettingsFolder::migrateLegacy(),
              QStringList{"Settings folder moved: " + home.path() + "/Orvane Kestova Pro -> " + home.configFolder() +
                          "/Orvane Kestova Pro"});
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_EQ(tree(target), before);
    EXPECT_EQ(modeOf(home.configFolder()), 0700u);
    // Once: nothing left to move.
    EXPECT_TRUE(SettingsFolder::migrateLegacy().isEmpty());

    // Both folders: the earlier one is left as it is and the console says which one is used.
    fillLegacy(legacy);
    writeFile(target + "options.ini", "[paths]\nprojects=/newer\n");
    const auto old = tree(legacy);
    const auto current = tree(target);
    const QStringList lines = SettingsFolder::migrateLegacy();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("is left as it is")) << lines[0].toStdString();
    EXPECT_EQ(tree(legacy), old);
    EXPECT_EQ(tree(target), current);
}

TEST(SettingsFolder, AMoveToAnotherFileSystemCopiesAllOrNothing) {
    oktest::ScopedHome home;
    const QString legacy = SettingsFolder::legacyPath();
    fillLegacy(legacy);
    const auto before = tree(legacy);
    {
        // Room for everything: copied whole, then the earlier folder goes.
        oktest::SmallTmpfs config(home.path() + "/mnt-roomy", "size=1m");
        if (!config.mounted())
            GTEST_SKIP() << config.skipReason();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const QStringList lines = SettingsFolder::migrateLegacy();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith("Settings folder moved: ")) << lines[0].toStdString();
        EXPECT_EQ(tree(SettingsFolder::path()), before);
        EXPECT_FALSE(QFileInfo::exists(legacy));
    }
    fillLegacy(legacy);
    {
        // Too little room for the undo point: nothing is lost, nothing half-copied stays.
        oktest::SmallTmpfs config(home.path() + "/mnt-small", "size=32k");
        ASSERT_TRUE(config.mounted()) << config.skipReason();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const QStringList lines = SettingsFolder::migrateLegacy();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith("Settings folder not moved")) << lines[0].toStdString();
        EXPECT_EQ(tree(legacy), before);
        EXPECT_FALSE(QFileInfo::exists(SettingsFolder::path()));
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.configFolder()));
}

TEST(SettingsFolder, TheFolderAndItsFilesBecomeTheUsersAlone) {
    oktest::ScopedHome home;
    const QString folder = SettingsFolder::path();
    ASSERT_TRUE(SettingsFolder::ensure());
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ASSERT_TRUE(QDir().mkpath(folder + "temp1"));
    ::chmod(QFile::encodeName(folder + "temp1").constData(), 0755);
    writeFile(folder + "options.ini", "a", 0644);
    writeFile(folder + "temp1/undo.dat", "b", 0664);
    // Not the user's to change: a file of another user and a link's target outside.
    writeFile(folder + "foreign.ini", "c", 0644);
    ASSERT_EQ(::chown(QFile::encodeName(folder + "foreign.ini").constData(), 65534, 65534), 0);
    QTemporaryDir outside;
    writeFile(outside.path() + "/target.txt", "d", 0644);
    ASSERT_TRUE(QFile::link(outside.path() + "/target.txt", folder + "link.txt"));

    SettingsFolder::makePrivate();
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "temp1"), 0700u);
    EXPECT_EQ(modeOf(folder + "options.ini"), 0600u);
    EXPECT_EQ(modeOf(folder + "temp1/undo.dat"), 0600u);
    EXPECT_EQ(modeOf(folder + "foreign.ini"), 0644u);
    EXPECT_EQ(modeOf(outside.path() + "/target.txt"), 0644u);

    // Files and folders made afterwards, by any writer and whatever the umask, are private too.
    const mode_t previousMask = ::umask(022);
    QSettings(folder + "window.ini", QSettings::IniFormat).setValue("geometry", 1);
    QDir().mkpath(folder + "temp2");
    QFile plain(folder + "temp2/undo.dat");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ::umask(previousMask);
    EXPECT_EQ(modeOf(folder + "window.ini"), 0600u);
    EXPECT_EQ(modeOf(folder + "temp2"), 0700u);
    EXPECT_EQ(modeOf(folder + "temp2/undo.dat"), 0600u);
}

} // namespace
