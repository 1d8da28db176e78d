// Shared set-up of the operator-dock tests: the dock inside a shown main window (offscreen), description
// fixtures written to a temporary file, a small icon theme that carries the names the dock asks for, input
// through the window, and a reader of the open popup menu.
#pragma once

#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/operators/operator_lists.h"
#include "gui/widgets/widget_host.h"
#include "gui/widgets/widget_kit.h"
#include "support/qt_app.h"
#include "support/widget_host_double.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace oktest {

// Icon names the dock shows; a test theme carries them so that an icon keeps the theme name it was asked by.
inline const char* const kDockIconNames[] = {
    "Layer_00_normal", "Layer_01_lighten", "Layer_00_normal+selective", "Layer_01_lighten+selective",
    "Layer_xx_impossible", "FilterListAllActive", "FilterListAllInActive", "FilterListEnhanceActive",
    "FilterListEnhanceInActive", "FilterListGeometryActive", "FilterListGeometryInActive",
    "FilterListLuminanceActive", "FilterListLuminanceInActive", "FilterListColorActive", "FilterListColorInActive",
    "FilterListSmoothActive", "FilterListSmoothInActive", "FilterListArtisticActive", "FilterListArtisticInActive",
    "FilterListPanoramaActive", "FilterListPanoramaInActive"};

class IconThemeGuard {
public:
    IconThemeGuard() {
        m_paths = QIcon::themeSearchPaths();
        m_name = QIcon::themeName();
        QDir root(m_dir.path());
        root.mkpath("docktest/16x16");
        QFile index(root.filePath("docktest/index.theme"));
        if (index.open(QIODevice::WriteOnly))
            index.write("[Icon Theme]\nName=docktest\nDirectories=16x16\n\n[16x16]\nSize=16\nType=Fixed\n");
        index.close();
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::darkGray);
        for (const char* name : kDockIconNames)
            image.save(root.filePath(QString("docktest/16x16/%1.png").arg(name)));
        QIcon::setThemeSearchPaths({m_dir.path()});
        QIcon::setThemeName("docktest");
    }
    ~IconThemeGuard() {
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setThemeName(m_name);
    }

private:
    QTemporaryDir m_dir;
    QStringList m_paths;
    QString m_name;
};

// A description fixture: the operators' XML inside a root element.
inline QString writeDescription(const QTemporaryDir& dir, const QString& operators, const char* name = "ops.xml") {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<operators>\n" + operators + "</operators>\n").toUtf8());
    return path;
}

inline const char* const kFilmAttributes[17] = {"gradation", "brightness", "contrast", "denoisesharp", "saturation",
                                         "temperature", "grainstrength", "grainsize", "pal_red", "pal_ora",
                                         "pal_yel", "pal_grn", "pal_cya", "pal_blu", "pal_pur", "pal_mag",
                                         "infrared"};

// One film entry; version null leaves the attribute out, values fill the columns in order (missing ones
// are left out of the element).
inline QString filmEntry(const QString& name, const QString& visible, const QString& version,
                  const QStringList& values = {}) {
    QString e = QString("<operator name=\"%1\" visible=\"%2\"").arg(name, visible);
    if (!version.isNull())
        e += QString(" version=\"%1\"").arg(version);
    for (int i = 0; i < values.size() && i < 17; ++i)
        e += QString(" %1=\"%2\"").arg(kFilmAttributes[i], values[i]);
    return e + "/>\n";
}

inline QString writeFilmTypes(const QTemporaryDir& dir, const QString& body, const char* name = "films.xml") {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<filmtypes>\n" + body + "</filmtypes>\n").toUtf8());
    return path;
}

// Counts the highlight clicks the dock hands to the main window.
class HighlightCounter : public IPostProcessingDockHost {
public:
    int count = 0;
    void highlightPostProcessingDockWidget() override { ++count; }
};

// The dock in a shown main window.
class DockTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitWidgetKit(); }
    void SetUp() override {
        HDRPostProcessingDockWidget::setHost(&highlights);
        WidgetHost::setStyleSheetResolver(&oktest::plainPalette);
    }
    void TearDown() override {
        WidgetHost::setStyleSheetResolver({});
        dock = nullptr;
        window.reset();
        HDRPostProcessingDockWidget::setHost(nullptr);
        QCoreApplication::processEvents();
    }


    HDRPostProcessingDockWidget* build(const QString& path = QString::fromLatin1(
                                           HDRPostProcessingDockWidget::kDescriptionPath)) {
        window = std::make_unique<QMainWindow>();
        window->resize(700, 1500);
        dock = new HDRPostProcessingDockWidget("Expertenmodus", window.get(), {}, path);
        window->addDockWidget(Qt::RightDockWidgetArea, dock);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return dock;
    }

    // The template index of a kernel name (-1 when the description has none).
    int templateOf(const QString& kernel) const {
        for (size_t i = 0; i < dock->m_vecOperatorTemplates.size(); ++i)
            if (dock->m_vecOperatorTemplates[i].Kernel == kernel)
                return int(i);
        return -1;
    }
    QListWidgetItem* browserItem(const QString& kernel) const {
        const int t = templateOf(kernel);
        return t < 0 ? nullptr : dock->m_arrFilterItems[t];
    }

    HostGuard hostGuard;
    HighlightCounter highlights;
    std::unique_ptr<QMainWindow> window;
    HDRPostProcessingDockWidget* dock = nullptr;
};

// What an open popup menu offered: its action texts, "-" for a separator.
struct MenuReading {
    bool opened = false;
    QStringList entries;
    // The icon theme names of the non-separator entries, in order (the menu's own actions may be gone once
    // it closes).
    QStringList icons;
    // The actions as the menu held them; only the list's own actions outlive the menu.
    QList<QAction*> actions;
};

// Right-click at a position of a list's viewport through the window; a timer reads the popup that opens and
// closes it.
inline MenuReading rightClick(QListWidget* list, QPoint viewportPos) {
    auto reading = std::make_shared<MenuReading>();
    QTimer::singleShot(50, [reading] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            reading->opened = true;
            for (QAction* a : menu->actions()) {
                reading->entries << (a->isSeparator() ? QString("-") : a->text());
                if (!a->isSeparator())
                    reading->icons << a->icon().name();
                reading->actions << a;
            }
            menu->close();
        }
    });
    QWidget* top = list->window();
    const QPoint at = list->viewport()->mapTo(top, viewportPos);
    QTest::mousePress(top->windowHandle(), Qt::RightButton, {}, at);
    QTest::mouseRelease(top->windowHandle(), Qt::RightButton, {}, at);
    QTest::qWait(120);
    return *reading;
}

inline QPoint centreOf(QListWidget* list, int row) { return list->visualItemRect(list->item(row)).center(); }

} // namespace oktest
