// The first open dialog and the Exif dock as a user meets them, in German under the light default style and in
// English under a dark style: the open dialog lists all pictures first and starts with an empty name field in a
// folder that exists, and the Exif dock shows both columns of a photograph's tables, or says that a picture has
// no metadata. Under Xvfb (QT_QPA_PLATFORM=xcb) with OK_GRAB_DIR set, the screen is kept at each step.
#include "program_support.h"
#include "workflow_support.h"

#include "gui/viewers/hdr_exif_dock.h"
#include "support/grab_dir.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>

#include <ostream>

namespace {

struct Look {
    const char* name;
    const char* locale;
    int style;
    const char* allPictures;
    const char* allFiles;
    const char* noExif;
};

void PrintTo(const Look& look, std::ostream* os) { *os << look.name; }

const Look kLooks[] = {
    {"german_light", "de_DE", 3, "Alle Bilder (", "Alle Dateien (*.*)", "Keine Exif-Daten"},
    {"english_dark", "en_GB", 0, "All pictures (", "All files (*.*)", "No Exif data"},
};

// The whole screen under a window system; the window alone where there is none to grab.
QImage screenOr(QWidget* window) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        if (QScreen* screen = QGuiApplication::primaryScreen())
            return screen->grabWindow(0).toImage();
    return window->grab().toImage();
}

// A photograph with camera metadata when the system has one, else none.
QString cameraPhotograph() {
    const QString path = QStringLiteral("/usr/share/backgrounds/mate/nature/Wood.jpg");
    return QFileInfo(path).isFile() ? path : QString();
}

class DialogLook : public oktest::WorkflowTest, public testing::WithParamInterface<Look> {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        const Look& look = GetParam();
        QSettings style(oktest::settingsFolder() + "stylecode.ini", QSettings::IniFormat);
        style.setValue("stylecode", look.style);
        style.setValue("stylecolor", 0x5F5F5F);
        style.setValue("styleborder", true);
        style.sync();
        ASSERT_TRUE(m_program.load(QStringLiteral(OK_PROGRAM_DIR) + "/translations/tarvik_" + look.locale + ".qm"));
        static_cast<void>(m_qt.load(QStringLiteral("qtbase_") + QString(look.locale).left(2),
                                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QCoreApplication::installTranslator(&m_program);
        QCoreApplication::installTranslator(&m_qt);
    }
    void TearDown() override {
        WorkflowTest::TearDown();
        QCoreApplication::removeTranslator(&m_qt);
        QCoreApplication::removeTranslator(&m_program);
    }
    QString grabName(const char* step) const { return QString("%1_%2.png").arg(GetParam().name, step); }

    QTranslator m_program;
    QTranslator m_qt;
};

TEST_P(DialogLook, FirstOpenDialogListsAllPicturesAndTheExifDockShowsItsState) {
    const Look& look = GetParam();
    HDRMainWindow& w = buildWithDocks(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The real dialogs, and a pictures folder that was never made.
    seam.reset();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_FALSE(QFileInfo::exists(pictures)) << pictures.toStdString();

    QStringList types;
    QString selected, nameField, folder;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || seen || !dialog->isVisible())
            return;
        seen = true;
        QTest::qWait(100);
        types = dialog->nameFilters();
        selected = dialog->selectedNameFilter();
        folder = dialog->directory().absolutePath();
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            nameField = edit->text();
        EXPECT_TRUE(oktest::keepGrab(screenOr(dialog), grabName("open_dialog")));
        dialog->reject();
    });
    poll.start(20);
    w.loadImage();
    poll.stop();
    ASSERT_TRUE(seen);
    EXPECT_EQ(w.m_pExposureSeries, nullptr) << "a cancelled dialog loads nothing";
    ASSERT_FALSE(types.isEmpty());
    EXPECT_TRUE(types.first().startsWith(QString::fromUtf8(look.allPictures))) << types.first().toStdString();
    EXPECT_TRUE(types.first().contains("*.jpg") && types.first().contains("*.cr2") && types.first().contains("*.tif"));
    EXPECT_EQ(types.last(), QString::fromUtf8(look.allFiles));
    EXPECT_EQ(selected, types.first());
    EXPECT_EQ(nameField, QString());
    EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();

    // A photograph with camera metadata: the Exif dock floats wide enough for both columns.
    auto* exif = w.findChild<HDRExifDockwidget*>(QStringLiteral("m_pExifDock"));
    ASSERT_NE(exif, nullptr);
    seam = std::make_unique<oktest::ScopedDialogSeam>(&dialogs);
    selectAverageOperator(w);
    const QString photo = cameraPhotograph();
    if (!photo.isEmpty()) {
        w.loadImage(photo);
        ASSERT_TRUE(w.m_pExposureSeries);
        w.showExifAct->trigger();
        QTest::qWait(100);
        ASSERT_TRUE(exif->isVisible());
        EXPECT_FALSE(exif->showsNoData());
        EXPECT_GE(exif->scrollArea()->viewport()->width(), exif->innerWidget()->width());
        EXPECT_TRUE(oktest::keepGrab(screenOr(&w), grabName("exif_photo")));
    }

    // A picture without metadata: the dock says so in the interface's language.
    w.loadImage(jpeg("scan.jpg", 320, 240));
    ASSERT_TRUE(w.m_pExposureSeries);
    if (!w.showExifAct->isChecked())
        w.showExifAct->trigger();
    QTest::qWait(100);
    ASSERT_TRUE(exif->isVisible());
    EXPECT_TRUE(exif->showsNoData());
    auto* note = exif->findChild<QLabel*>(QStringLiteral("exif_no_data"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QString::fromUtf8(look.noExif));
    EXPECT_TRUE(oktest::keepGrab(screenOr(&w), grabName("exif_none")));
}

INSTANTIATE_TEST_SUITE_P(Looks, DialogLook, testing::ValuesIn(kLooks),
                         [](const testing::TestParamInfo<Look>& info) { return std::string(info.param.name); });

} // namespace
