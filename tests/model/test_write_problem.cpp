// Why a write failed, in the user's words: a name the disk refuses is named as such, not as a missing folder.
#include "model/services/WriteProblem.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTranslator>

#include <cerrno>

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

// A disk that refuses a way of writing (an SMB share opened through the desktop refuses a write on a descriptor that
// was read): said in the program's words in both languages, never the system's English words.
TEST(WriteProblem, AWayOfWritingTheDiskRefusesIsNamedInBothLanguages) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* locale;
        QString text;
    } languages[] = {
        {"de_DE", QString::fromUtf8("der Datenträger unterstützt diesen Schreibvorgang nicht")},
        {"en_GB", "the disk does not support this way of writing"},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.locale);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString(OK_SHIPPED_TRANSLATIONS) + "tarvik_" + language.locale));
        QCoreApplication::installTranslator(&translator);
        EXPECT_EQ(writeProblemText(EOPNOTSUPP, dir.path() + "/photo.tif"), language.text);
        QCoreApplication::removeTranslator(&translator);
    }
}

} // namespace
