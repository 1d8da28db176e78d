// Why a write failed, in the user's words: a name the disk refuses is named as such, not as a missing folder.
#include "model/services/WriteProblem.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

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

} // namespace
