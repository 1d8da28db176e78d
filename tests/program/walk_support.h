// Helpers of the tests that walk the whole main window: the window with a photograph loaded, a closer of
// modal dialogs, a recorder of opened pages, the interface language for one test, the texts of both
// translations, and the texts a widget shows.
#pragma once

#include "model/services/CApplicationSettings.h"
#include "workflow_support.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDockWidget>
#include <QFileInfo>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QXmlStreamReader>

#include <map>
#include <memory>
#include <set>

namespace oktest {

// The object's place in the window: the names (or class names) from the top down.
inline QString describe(const QObject* o) {
    QStringList chain;
    for (; o; o = o->parent())
        chain.prepend(o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName());
    return chain.join('/');
}

// The window and every widget it owns: docks, tool bars, menus and child windows.
inline QList<QWidget*> windowWidgets(QWidget& w) {
    QList<QWidget*> list = w.findChildren<QWidget*>();
    list.prepend(&w);
    return list;
}

// The texts a widget shows of its own (not those of its children).
inline QStringList textsOf(QWidget* w) {
    QStringList texts;
    if (w->isWindow() || qobject_cast<QDockWidget*>(w))
        texts << w->windowTitle();
    if (auto* label = qobject_cast<QLabel*>(w))
        texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        texts << button->text();
    if (auto* group = qobject_cast<QGroupBox*>(w))
        texts << group->title();
    if (auto* tabs = qobject_cast<QTabWidget*>(w))
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
    if (auto* list = qobject_cast<QListWidget*>(w))
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
    if (auto* tree = qobject_cast<QTreeWidget*>(w))
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            for (int c = 0; c < tree->columnCount(); ++c)
                texts << tree->topLevelItem(i)->text(c);
    if (auto* menu = qobject_cast<QMenu*>(w))
        texts << menu->title();
    return texts;
}

// The texts shown on a visible widget of the tree that do not fit their place and are not elided with the
// whole text as tool tip: push buttons, labels and dock titles.
inline QStringList cutTexts(QWidget& root) {
    QStringList cut;
    for (QWidget* w : windowWidgets(root)) {
        if (!w->isVisible() || w->width() <= 0)
            continue;
        const QFontMetrics fm = w->fontMetrics();
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            QString text = button->text();
            text.remove('&');
            if (text.isEmpty())
                continue;
            // The room the style leaves for the text inside its border and padding (a style sheet's included).
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            if (fm.horizontalAdvance(text) + icon > room.width())
                cut << "button " + describe(w) + ": " + text + QString(" (%1 px in %2 px)")
                                                             .arg(fm.horizontalAdvance(text) + icon)
                                                             .arg(room.width());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            const QString text = label->text();
            if (text.isEmpty() || label->wordWrap() || Qt::mightBeRichText(text) || !label->pixmap().isNull())
                continue;
            if (fm.horizontalAdvance(text) > label->contentsRect().width() + 1 && !label->toolTip().contains(text))
                cut << "label " + describe(w) + ": " + text;
        } else if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            const QString title = dock->windowTitle();
            if (dock->titleBarWidget() || title.isEmpty())
                continue;
            if (fm.horizontalAdvance(title) + HDRDockWidget::kTitleBarReserve > dock->width() && !dock->toolTip().contains(title))
                cut << "dock title " + describe(w) + ": " + title;
        }
    }
    return cut;
}

// Runs while it lives: closes every modal dialog that opens and counts them.
class ModalCloser : public QObject {
  public:
    ModalCloser() {
        connect(&timer_, &QTimer::timeout, this, &ModalCloser::poll);
        timer_.start(10);
    }
    int closed = 0;
    QStringList names;

  private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        ++closed;
        names << describe(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    QTimer timer_;
};

// Takes the web and file addresses the program hands to the desktop while it lives.
class PageRecorder : public QObject {
    Q_OBJECT
  public:
    PageRecorder() {
        for (const char* scheme : {"http", "https", "file", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~PageRecorder() override {
        for (const char* scheme : {"http", "https", "file", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    int opened = 0;
    QList<QUrl> urls;

  public slots:
    void open(const QUrl& url) {
        ++opened;
        urls << url;
    }
};

// The interface language for the life of the object, loaded as start-up loads it, with Qt's own texts.
class ScopedLanguage {
  public:
    explicit ScopedLanguage(const QString& locale) {
        CApplicationSettings* settings = CApplicationSettings::instance();
        settings->setTranslationsFolder(QStringLiteral(OK_PROGRAM_DIR) + "/translations/");
        settings->setLocale(locale);
        settings->loadTranslation();
        QCoreApplication::installTranslator(&settings->translator);
        QCoreApplication::installTranslator(&settings->qtTranslator);
        activeLocale() = locale;
    }
    ~ScopedLanguage() {
        CApplicationSettings* settings = CApplicationSettings::instance();
        QCoreApplication::removeTranslator(&settings->qtTranslator);
        QCoreApplication::removeTranslator(&settings->translator);
        settings->setTranslationsFolder(QString());
        QFile::remove(CApplicationSettings::settingsFolder() + "language.ini");
        activeLocale().clear();
    }
    // The language a living object installed; empty for the untranslated texts.
    static QString& activeLocale() {
        static QString locale;
        return locale;
    }
};

// The texts the program shows in German and in English, read from both translation sources: a message
// without a translation shows its source text.
class TranslationTable {
  public:
    static TranslationTable read() {
        return from(shownTexts(QStringLiteral(OK_SOURCE_ROOT) + "/translations/tarvik_de_DE.ts"),
                    shownTexts(QStringLiteral(OK_SOURCE_ROOT) + "/translations/tarvik_en_GB.ts"));
    }
    size_t size() const { return std::min(german_.size(), english_.size()); }
    bool isGermanOnly(const QString& text) const { return german_.count(text) && !english_.count(text); }
    // An English text in the German interface: one the German translation does not have, or an English source
    // that the German translation kept while the English one only changed its letter case.
    bool isEnglishOnly(const QString& text) const {
        return (english_.count(text) && !german_.count(text)) || keptEnglish_.count(text);
    }

  private:
    using Messages = std::map<std::pair<QString, QString>, QString>; // (context, source) -> shown text
    static Messages shownTexts(const QString& path) {
        Messages texts;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        QXmlStreamReader xml(&file);
        QString context, source;
        while (!xml.atEnd()) {
            if (!xml.readNextStartElement())
                continue;
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                const QString translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                texts[{context, source}] = translation.isEmpty() ? source : translation;
            }
        }
        return texts;
    }
    static TranslationTable from(const Messages& german, const Messages& english) {
        TranslationTable t;
        for (const auto& [key, text] : german)
            t.german_.insert(text);
        for (const auto& [key, text] : english) {
            t.english_.insert(text);
            const auto de = german.find(key);
            if (de != german.end() && de->second == key.second && de->second != text &&
                de->second.compare(text, Qt::CaseInsensitive) == 0)
                t.keptEnglish_.insert(de->second);
        }
        return t;
    }
    std::set<QString> german_;
    std::set<QString> english_;
    std::set<QString> keptEnglish_;
};

// The main window as start-up builds it, shown, with a photograph opened into the presets stage. Building
// the window and opening the photograph take most of a case's time, so the cases of the suite share one
// window while it still shows the photograph in the same language; a case that leaves it otherwise, or asks
// for another language, gets a new one.
class WalkTest : public WorkflowTest {
  public:
    static QString photoPath() { return folder().path() + "/photo.jpg"; }

  protected:
    static void TearDownTestSuite() {
        kept().reset();
        CPostProcessing::freeBuffers();
        folderHolder().reset();
    }
    void SetUp() override {
        if (!kept()) {
            WorkflowTest::SetUp();
            return;
        }
        // The window of an earlier case keeps its engine, folders and buffers.
        ScreenSeam::overrideScreenSize(QSize(1920, 1080));
        seam = std::make_unique<ScopedDialogSeam>(&dialogs);
        window = std::move(kept());
    }
    void TearDown() override {
        if (window && window->isVisible() && window->m_pExposureSeries) {
            kept() = std::move(window);
            HDRMainWindow::s_seriesListObserver = nullptr;
            ScreenSeam::overrideScreenSize(std::nullopt);
            seam.reset();
            return;
        }
        WorkflowTest::TearDown();
    }
    HDRMainWindow& photoWindow() {
        if (window && keptLocale() == ScopedLanguage::activeLocale()) {
            window->resize(1536, 900);
            QCoreApplication::processEvents();
            return *window;
        }
        window.reset();
        HDRMainWindow& w = build();
        keptLocale() = ScopedLanguage::activeLocale();
        w.show();
        selectAverageOperator(w);
        w.resize(1536, 900);
        if (!QFileInfo::exists(photoPath()))
            writeRampJpeg(photoPath(), 360, 240);
        w.loadImage(photoPath());
        EXPECT_TRUE(w.m_pExposureSeries);
        QCoreApplication::processEvents();
        return w;
    }

  private:
    static std::unique_ptr<HDRMainWindow>& kept() {
        static std::unique_ptr<HDRMainWindow> w;
        return w;
    }
    static QString& keptLocale() {
        static QString locale;
        return locale;
    }
    // The photograph's folder, shared by the suite's cases as the window is.
    static std::unique_ptr<QTemporaryDir>& folderHolder() {
        static std::unique_ptr<QTemporaryDir> d;
        return d;
    }
    static QTemporaryDir& folder() {
        if (!folderHolder())
            folderHolder() = std::make_unique<QTemporaryDir>();
        return *folderHolder();
    }
};

} // namespace oktest
