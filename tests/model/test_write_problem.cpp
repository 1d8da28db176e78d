// Why a write failed, in the user's words: a name the disk refuses is named as such, not as a missing folder.
#include "model/services/WriteProblem.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTranslator>

#include <cerrno>
#include <string>

namespace {

TEST(WriteProblem, ANameTheDiskRefusesIsNamedAndAMissingFolderToo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString refused = QString::fromUtf8("der Datenträger erlaubt den Namen „Trip: Tag 1.orvaneProject“ nicht");
    const struct {
        int error;
        QString path;
        QString text;
    } cases[] = {
        // exFAT through FUSE says nothing is there, the kernel's exFAT and FAT drivers that the name is invalid.
        {ENOENT, dir.path() + "/Trip: Tag 1.orvaneProject", refused},
        {EINVAL, dir.path() + "/Trip: Tag 1.orvaneProject", refused},
        {ENOENT, dir.path() + "/gone/Trip: Tag 1.orvaneProject",
         QString::fromUtf8("es gibt keinen Ordner „%1/gone“").arg(dir.path())},
        {ENOENT, dir.path() + "/gone/Trip.orvaneProject",
         QString::fromUtf8("es gibt keinen Ordner „%1/gone“").arg(dir.path())},
        {EINVAL, dir.path() + "/Trip.orvaneProject", qt_error_string(EINVAL)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + ", error " + std::to_string(c.error));
        EXPECT_EQ(writeProblemText(c.error, c.path), c.text);
    }
}

// A card pulled out while it was written: the FUSE driver's answers (it has ended), and the kernel drivers' EIO,
// which on a disk still there is a fault it reports; in both languages, never the system's English words.
TEST(WriteProblem, ADiskPulledOutIsSaidToBeNoLongerReachable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString gone = dir.path() + "/card/DCIM/Trip.orvaneProject", there = dir.path() + "/Trip.orvaneProject";
    const struct {
        const char* locale;
        QString unreachable, fault;
    } languages[] = {
        {"de_DE", QString::fromUtf8("der Datenträger ist nicht mehr erreichbar"),
         "der Datenträger meldet einen Lese- oder Schreibfehler"},
        {"en_GB", "the disk can no longer be reached", "the disk reports a read or write error"},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.locale);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString(OK_SHIPPED_TRANSLATIONS) + "tarvik_" + language.locale));
        QCoreApplication::installTranslator(&translator);
        const struct {
            int error;
            QString path, text;
        } cases[] = {
            {ENOTCONN, there, language.unreachable},     {ECONNABORTED, there, language.unreachable},
            {EIO, gone, language.unreachable},           {EIO, there, language.fault},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path.toStdString() + ", error " + std::to_string(c.error));
            EXPECT_EQ(writeProblemText(c.error, c.path), c.text);
        }
        QCoreApplication::removeTranslator(&translator);
    }
}

// Reasons the system has only English words for, said in the program's words in both languages, by the writers and
// by the readers alike: a disk that refuses a way of writing (an SMB share opened through the desktop refuses a write
// on a descriptor that was read), one that takes files only written front to back (a cloud drive mounted without a
// cache), a file or disk in use (a share that refuses to rename an open file), and the answers of network shares.
TEST(WriteProblem, ReasonsWithoutWordsOfTheSystemsLanguageAreNamedInBothLanguages) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        int error;
        const char* german;
        const char* english;
    } reasons[] = {
        {EOPNOTSUPP, "der Datenträger unterstützt diesen Schreibvorgang nicht",
         "the disk does not support this way of writing"},
        {ESPIPE, "der Datenträger nimmt Dateien nur von vorn nach hinten geschrieben an",
         "the disk only takes files written from front to back"},
        {EBUSY, "die Datei oder der Datenträger ist gerade in Gebrauch", "the file or the disk is in use"},
        {ESTALE, "die Datei oder der Ordner wurde auf dem Server inzwischen geändert oder entfernt",
         "the file or folder has been changed or removed on the server meanwhile"},
        {ETIMEDOUT, "der Datenträger hat nicht rechtzeitig geantwortet", "the disk did not answer in time"},
        {EHOSTDOWN, "der Server des Datenträgers ist nicht erreichbar", "the disk's server cannot be reached"},
        {EREMOTEIO, "der Server des Datenträgers meldet einen Lese- oder Schreibfehler",
         "the disk's server reports a read or write error"},
    };
    for (const char* locale : {"de_DE", "en_GB"}) {
        SCOPED_TRACE(locale);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString(OK_SHIPPED_TRANSLATIONS) + "tarvik_" + locale));
        QCoreApplication::installTranslator(&translator);
        for (const auto& reason : reasons) {
            SCOPED_TRACE("error " + std::to_string(reason.error));
            const std::string expected = locale == std::string("de_DE") ? reason.german : reason.english;
            EXPECT_EQ(writeProblemText(reason.error, dir.path() + "/photo.tif").toStdString(), expected);
            EXPECT_EQ(readProblemText(reason.error, dir.path() + "/Trip.orvaneProject").toStdString(), expected);
        }
        QCoreApplication::removeTranslator(&translator);
    }
}

} // namespace
