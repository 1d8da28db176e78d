// The folder removal behind the main window's removeDir: it deletes the tree and never reaches through a
// symbolic link into what the link points to.
#include "model/services/IMainWindowServices.h"
#include "support/main_window_double.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(MainWindowServices, RemoveDirDeletesTheTreeButNotWhatItsLinksPointTo) {
    QTemporaryDir root;
    const QString outside = root.path() + "/outside";
    const QString tree = root.path() + "/temp 3";
    ASSERT_TRUE(QDir().mkpath(outside + "/deep"));
    writeFile(outside + "/keep.txt", "keep");
    writeFile(outside + "/deep/keep2.txt", "keep");
    ASSERT_TRUE(QDir().mkpath(tree + "/sub/subsub"));
    writeFile(tree + "/undo.dat", "x");
    writeFile(tree + "/.hidden", "x");
    writeFile(tree + "/sub/subsub/f", "x");
    ASSERT_TRUE(QFile::link(outside, tree + "/linkToDir"));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", tree + "/sub/linkToFile"));
    ASSERT_TRUE(QFile::link(root.path() + "/missing", tree + "/dangling"));

    oktest::RecordingMainWindow window;
    EXPECT_TRUE(IMainWindowServices::current()->removeDir(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo(outside + "/keep.txt").isFile());
    EXPECT_TRUE(QFileInfo(outside + "/deep/keep2.txt").isFile());
    EXPECT_EQ(window.removedDirs, std::vector<QString>{tree});

    // A link given as the folder itself is removed as a link.
    ASSERT_TRUE(QFile::link(outside, root.path() + "/temp4"));
    EXPECT_TRUE(IMainWindowServices::removeDirectoryTree(root.path() + "/temp4"));
    EXPECT_FALSE(QFileInfo(root.path() + "/temp4").isSymLink());
    EXPECT_TRUE(QFileInfo(outside + "/deep/keep2.txt").isFile());

    // A missing folder is no failure; a plain file is not a folder.
    EXPECT_TRUE(IMainWindowServices::removeDirectoryTree(root.path() + "/never"));
    EXPECT_FALSE(IMainWindowServices::removeDirectoryTree(outside + "/keep.txt"));
    EXPECT_TRUE(QFileInfo(outside + "/keep.txt").isFile());
}

TEST(MainWindowServices, WithNothingInstalledTheUndoStoreAndFlagsDoNothing) {
    IMainWindowServices* s = IMainWindowServices::current();
    ASSERT_FALSE(IMainWindowServices::installed());
    QTemporaryDir root;
    EXPECT_FALSE(s->removeDir(root.path()));
    EXPECT_TRUE(QFileInfo(root.path()).isDir());
    s->setUndoLevel(4);
    s->setChangeCounter(7);
    s->setGreyPreview(true);
    EXPECT_EQ(s->undoLevel(), -1);
    EXPECT_EQ(s->changeCounter(), 0);
    EXPECT_FALSE(s->greyPreview());
    EXPECT_EQ(s->defaultChildWindowSize(), QSize(0, 0));
}

} // namespace
