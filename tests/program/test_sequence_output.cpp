// The main window's sequence outputs: the depth map, the movie and web animations, the synthetic exposure
// series and the series export, with their dialogs, files, hand-offs and failures.
#include "engine/mp_settings.h"
#include "gui/widgets/hdr_dialogs.h"
#include "gui/widgets/hdr_progress.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/FolderHandle.h"
#include "model/services/HDRStatistic.h"
#include "model/services/HandOffFolder.h"
#include "model/test_metadata_files.h"
#include "pipeline/AnimationOutput.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/ImageWriter.h"
#include "pipeline/LastSaveSettings.h"
#include "program/CResultOutput.h"
#include "support/continue_presser.h"
#include "support/dialog_seam_double.h"
#include "support/gvfs_share.h"
#include "support/main_window_double.h"
#include "support/small_tmpfs.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using oktest::ContinuePresser;
using oktest::Launch;

using oktest::RecordingDialogSeam;
using Kind = RecordingDialogSeam::Kind;

// Records every request; with realQuestions set the questions are the real boxes (answered by a
// QuestionAnswerer), otherwise they end as closed.
class SequenceSeam : public RecordingDialogSeam {
public:
    bool realQuestions = false;
    Answer ask(QWidget* parent, const Question& question) override {
        const Answer recorded = RecordingDialogSeam::ask(parent, question);
        return realQuestions ? IDialogSeam::ask(parent, question) : recorded;
    }
};

// Answers the real question boxes through their windows, one answer each in order (true: the accept
// button, false: the reject button), and keeps what each box showed.
class QuestionAnswerer {
public:
    struct Shown {
        QString title;
        QString text;
        bool hasAccept = false;
    };
    explicit QuestionAnswerer(std::deque<bool> answers) : m_answers(std::move(answers)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(10);
    }
    std::vector<Shown> shown;

private:
    void poll() {
        auto* box = dynamic_cast<HDRMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == m_last || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed())
            return;
        m_last = box;
        shown.push_back({box->windowTitle(), box->text(), box->acceptButton() != nullptr});
        const bool accept = !m_answers.empty() && m_answers.front();
        if (!m_answers.empty())
            m_answers.pop_front();
        QPushButton* button = accept && box->acceptButton() ? box->acceptButton() : box->rejectButton();
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, button->mapTo(box, button->rect().center()));
    }
    QTimer m_timer;
    QPointer<QWidget> m_last;
    std::deque<bool> m_answers;
};

// The program's shipped translation of a language while it lives.
class ScopedLanguage {
public:
    explicit ScopedLanguage(const QString& locale) {
        m_loaded = m_translator.load(QStringLiteral(OK_PROGRAM_DIR) + "/translations/tarvik_" + locale);
        QCoreApplication::installTranslator(&m_translator);
    }
    ~ScopedLanguage() { QCoreApplication::removeTranslator(&m_translator); }
    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

QByteArray fileBytes(const QString& path);

// A file of its own with the given bytes.
void putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// The mode a new folder of this process gets.
unsigned newFolderModeHere(const QString& scratch) {
    const QByteArray name = QFile::encodeName(scratch);
    ::mkdir(name.constData(), 0777);
    struct stat st {};
    ::stat(name.constData(), &st);
    ::rmdir(name.constData());
    return st.st_mode & 07777;
}

constexpr int kSequenceFullWidth = 60, kSequenceFullHeight = 40;
constexpr int kSequencePreviewWidth = 30, kSequencePreviewHeight = 20;

// The window's side. Its preview-mode button switches the application's preview mode and makes the main
// work buffer of that mode's size from `after`, as the window's recomputation does.
class SequenceHost : public IResultOutputHost {
public:
    explicit SequenceHost(const std::vector<quint16>& after) : m_after(after) {}

    CropResult crop;
    QString folder;
    QString editor;
    std::optional<QString> editorChosenInOptions;
    float compression = 0.25f;
    std::vector<float> compressionSet;
    std::function<void(float)> onCompression; // called as the slider moves to each synthetic file's step
    int previewToggles = 0;
    int cropCalls = 0;
    int chooserCalls = 0;

    CropResult execCrop() override {
        ++cropCalls;
        return crop;
    }
    QString resultFolder() const override { return folder; }
    QString selectedExternalEditor() const override { return editor; }
    void chooseExternalEditor() override {
        ++chooserCalls;
        if (editorChosenInOptions)
            editor = *editorChosenInOptions;
    }
    bool togglePreviewModeButton() override {
        ++previewToggles;
        setPreviewMode(!CApplicationSettings::instance()->previewMode.load());
        return true;
    }
    float compressionRelativeValue() const override { return compression; }
    void setCompressionRelativeValue(float value) override {
        compression = value;
        compressionSet.push_back(value);
        if (onCompression)
            onCompression(value);
    }
    QString homepageUrl() const override { return QStringLiteral("www.orvane.example"); }
    QPoint windowCentre() const override { return QPoint(700, 500); }

    void setPreviewMode(bool on) {
        CApplicationSettings::instance()->previewMode = on;
        ASSERT_TRUE(CPostProcessing::allocateBuffer(m_after.data(), kSequenceFullWidth, kSequenceFullHeight,
                                                    on ? kSequencePreviewWidth : kSequenceFullWidth, on ? kSequencePreviewHeight : kSequenceFullHeight,
                                                    false));
    }

private:
    const std::vector<quint16>& m_after;
};

// Keeps the log of the current progress window as it grows; the window goes with its progress thread.
class ProgressLogWatcher {
public:
    ProgressLogWatcher() {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            HDRProgressThread* thread = HDRProgressThread::current();
            if (thread && thread->window())
                log = thread->window()->log()->toPlainText();
        });
        m_timer.start();
    }
    QString log;

private:
    QTimer m_timer;
};

// A text field of a file's main directory as FreeImage reads it back; empty when it is missing.
std::string tiffTag(const QString& path, const char* key) {
    const QByteArray name = QFile::encodeName(path);
    FIBITMAP* bitmap = FreeImage_Load(FIF_TIFF, name.constData(), FIF_LOAD_NOPIXELS);
    if (!bitmap)
        return std::string();
    FITAG* tag = nullptr;
    std::string text;
    if (FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, key, &tag) && tag)
        text = FreeImage_TagToString(FIMD_EXIF_MAIN, tag, nullptr);
    FreeImage_Unload(bitmap);
    return text;
}

// A 16-bit RGB file read back: size, bits per channel and the pixels top row first.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;
    int bits = 0;
    std::vector<quint16> values; // channels values a pixel
};

Picture readPicture(const QString& path) {
    Picture p;
    const QByteArray name = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.constData(), 0);
    FIBITMAP* bitmap = FreeImage_Load(format, name.constData(), 0);
    if (!bitmap)
        return p;
    p.width = int(FreeImage_GetWidth(bitmap));
    p.height = int(FreeImage_GetHeight(bitmap));
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    p.channels = type == FIT_RGBA16 ? 4 : type == FIT_RGB16 ? 3 : int(FreeImage_GetBPP(bitmap) / 8);
    p.bits = type == FIT_RGBA16 || type == FIT_RGB16 ? 16 : 8;
    for (int y = p.height - 1; y >= 0; --y) {
        const BYTE* line = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < p.width * p.channels; ++x)
            p.values.push_back(p.bits == 16 ? reinterpret_cast<const quint16*>(line)[x] : line[x]);
    }
    FreeImage_Unload(bitmap);
    return p;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint32 be32(const QByteArray& b, int at) {
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8) |
           quint32(quint8(b[at + 3]));
}

class SequenceOutputTest : public testing::Test {
protected:
    void SetUp() override {
        oktest_startEngine(2);
        ASSERT_TRUE(m_dir.isValid());
        m_previousPreviewMode = CApplicationSettings::instance()->previewMode.load();
        m_previousPreviewScale = MP_UI_GetPreviewScale();
        m_runtime = m_dir.path() + "/runtime";
        QDir().mkpath(m_runtime);
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
        QFile::remove(CApplicationSettings::settingsFolder() + "lastsaveformat.ini");

        // "before" (the series result) and "after" (the processed result) differ in every value.
        series = std::make_unique<CExposureSeries>();
        series->m_iWidth = kSequenceFullWidth;
        series->m_iHeight = kSequenceFullHeight;
        series->m_iPreviewWidth = kSequencePreviewWidth;
        series->m_iPreviewHeight = kSequencePreviewHeight;
        ASSERT_TRUE(quiet([&] { return series->Allocate(); }));
        fillSeries([](std::size_t i) { return quint16((i * 131) & 0x7fff); });
        after.resize(std::size_t(kSequenceFullWidth) * kSequenceFullHeight * 3);
        for (std::size_t i = 0; i < after.size(); ++i)
            after[i] = quint16(0x8000 | ((i * 977) & 0x7fff));
        host = std::make_unique<SequenceHost>(after);
        host->setPreviewMode(false);
        MP_UI_SetPreviewScale(1.0f);

        m_statistic = std::make_unique<HDRStatistic>(m_dir.path() + "/");
        m_services.stats = m_statistic.get();
        output = std::make_unique<CResultOutput>(host.get());
        output->setLauncher([this](const QString& program, const QStringList& arguments) {
            launches.push_back({program, arguments});
            return true;
        });
        output->setUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        output->setClock([] { return QDateTime(QDate(2024, 3, 3), QTime(14, 5, 9)); });

        editorProgram = path("editor.sh");
        QFile script(editorProgram);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        script.close();
        QFile::setPermissions(editorProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override {
        EXPECT_EQ(HDRProgressThread::current(), nullptr) << "a progress window was left open";
        output.reset();
        series->m_pDepthMap = nullptr;
        series.reset();
        CPostProcessing::freeBuffers();
        CApplicationSettings::instance()->previewMode = m_previousPreviewMode;
        MP_UI_SetPreviewScale(m_previousPreviewScale);
        qputenv("XDG_RUNTIME_DIR", m_previousRuntime);
    }

    static void oktest_startEngine(int tasks) {
        testing::internal::CaptureStdout();
        MP_UI_Init("", tasks);
        testing::internal::GetCapturedStdout();
    }

    // Fills both sizes of the series result with value(i).
    template <class F>
    void fillSeries(F value) {
        for (std::size_t i = 0; i < std::size_t(kSequenceFullWidth) * kSequenceFullHeight * 3; ++i)
            series->m_pImage[i] = value(i);
        for (std::size_t i = 0; i < std::size_t(kSequencePreviewWidth) * kSequencePreviewHeight * 3; ++i)
            series->m_pPreviewImage[i] = value(i);
    }
    // Adds a picture of the series' sizes (planes cleared) whose pixels are value(i) at both sizes.
    CExposure* addExposure() {
        auto* picture = new CExposure();
        picture->m_iWidth = kSequenceFullWidth;
        picture->m_iHeight = kSequenceFullHeight;
        picture->m_iPreviewWidth = kSequencePreviewWidth;
        picture->m_iPreviewHeight = kSequencePreviewHeight;
        EXPECT_TRUE(quiet([&] { return picture->Allocate(); }));
        for (std::size_t i = 0; i < std::size_t(kSequenceFullWidth) * kSequenceFullHeight * 3; ++i)
            picture->m_pImage[i] = quint16(i * 257);
        for (std::size_t i = 0; i < std::size_t(kSequencePreviewWidth) * kSequencePreviewHeight * 3; ++i)
            picture->m_pPreviewImage[i] = quint16(i * 257);
        series->m_exposures.push_back(picture);
        return picture;
    }
    // Sets the processed result and rebuilds the main buffer from it.
    template <class F>
    void fillAfter(F value) {
        for (std::size_t i = 0; i < after.size(); ++i)
            after[i] = value(i);
        host->setPreviewMode(CApplicationSettings::instance()->previewMode.load());
    }

    template <class F>
    auto quiet(F&& command) -> decltype(command()) {
        testing::internal::CaptureStdout();
        auto result = command();
        console = QString::fromStdString(testing::internal::GetCapturedStdout());
        return result;
    }
    template <class F>
    void quietly(F&& command) {
        quiet([&] {
            command();
            return 0;
        });
    }
    int counter(const char* key) const { return m_statistic->counter(key); }
    QString path(const QString& name) const { return m_dir.path() + "/" + name; }
    // A file of the user's in a folder of their own (0700): what another user's links point the export at.
    QString privateThesis() const {
        QDir().mkpath(path("home"));
        ::chmod(QFile::encodeName(path("home")).constData(), 0700);
        const QString thesis = path("home/thesis.odt");
        putFile(thesis, "the thesis");
        return thesis;
    }
    // The frame files anywhere below the hand-off folder.
    QStringList handOffFrames() const {
        QStringList found;
        QDirIterator it(m_runtime, {"*.jpg"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }
    // The web export folder made in `folder` at the test clock's moment.
    QString webFolder(const QString& folder) const {
        return folder + "/" + QCoreApplication::translate("Program", "VERSION_NAME ORVANE") + "_html_20240303_140509";
    }

    QTemporaryDir m_dir;
    QString m_runtime;
    QByteArray m_previousRuntime;
    bool m_previousPreviewMode = true;
    float m_previousPreviewScale = 1.0f;
    std::unique_ptr<CExposureSeries> series;
    std::vector<quint16> after;
    std::unique_ptr<HDRStatistic> m_statistic;
    oktest::RecordingMainWindow m_services;
    SequenceSeam seam;
    oktest::ScopedDialogSeam seamGuard{&seam};
    std::unique_ptr<SequenceHost> host;
    std::unique_ptr<CResultOutput> output;
    std::vector<Launch> launches;
    std::vector<QUrl> opened;
    QString editorProgram;
    QString console;
};

// ---- depth map ------------------------------------------------------------------------------------------------

TEST_F(SequenceOutputTest, DepthMapIsWrittenAsGreyFromItsGreenValues) {
    const int w = 640, h = 480;
    std::vector<quint16> map(std::size_t(w) * h * 3);
    for (int i = 0; i < w * h; ++i) {
        map[i * 3] = 100;
        map[i * 3 + 1] = quint16(i * 37);
        map[i * 3 + 2] = 60000;
    }
    series->m_pDepthMap = map.data();
    series->m_iDepthMapWidth = w;
    series->m_iDepthMapHeight = h;

    // With a result folder: the dialog starts there and the folder memory is left alone.
    host->folder = path("results");
    QDir().mkpath(host->folder);
    saveLastSetting(path("elsewhere/y.tiff"), "lastDialogPath", true);
    seam.answerFile(path("x"), QString("TIFF 16-Bit (*.tiff)"));
    quietly([&] { output->saveDepthMap(); });
    ASSERT_EQ(seam.requests.size(), 1u);
    const auto& request = seam.requests.front();
    EXPECT_EQ(request.caption, "Tiefenkarte speichern");
    EXPECT_EQ(request.startPath, host->folder + "/MyImage_depthmap");
    EXPECT_EQ(request.filter, "TIF 8-Bit (*.tif);;Jpeg 8-Bit (*.jpg);;TIFF 16-Bit (*.tiff);;PNG 16-Bit (*.png)");
    EXPECT_EQ(request.selectedFilterIn, "TIFF 16-Bit (*.tiff)");
    EXPECT_EQ(loadLastSetting("lastDialogPath"), path("elsewhere"));

    const Picture grey = readPicture(path("x.tiff"));
    ASSERT_EQ(grey.width, w);
    ASSERT_EQ(grey.height, h);
    ASSERT_EQ(grey.bits, 16);
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(grey.values[i * grey.channels + c], map[i * 3 + 1]) << "pixel " << i;

    // Without a result folder the chosen folder is remembered.
    host->folder.clear();
    seam.answerFile(path("z.tiff"), QString("TIFF 16-Bit (*.tiff)"));
    quietly([&] { output->saveDepthMap(); });
    EXPECT_EQ(loadLastSetting("lastDialogPath"), m_dir.path());
    EXPECT_TRUE(QFileInfo::exists(path("z.tiff")));
}

TEST_F(SequenceOutputTest, WithoutADepthMapTheUserIsToldItNeedsAFocusSeries) {
    // A single photograph's series has no depth map: the box says why, in the chosen language, and no file
    // is asked for.
    struct Case {
        const char* locale;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"de_DE", "Tiefenkarte speichern", "F\xc3\xbcr eine Tiefenkarte wird eine Fokusreihe ben\xc3\xb6tigt."},
        {"en_GB", "Save depth map", "A depth map needs a focus series."},
    };
    seam.realQuestions = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ScopedLanguage language(c.locale);
        ASSERT_TRUE(language.loaded());
        seam.requests.clear();
        QuestionAnswerer answerer({false});
        quietly([&] { output->saveDepthMap(); });
        ASSERT_EQ(answerer.shown.size(), 1u);
        EXPECT_EQ(answerer.shown[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(answerer.shown[0].text, QString::fromUtf8(c.text));
        EXPECT_FALSE(answerer.shown[0].hasAccept) << "a message, not a question";
        EXPECT_TRUE(seam.of(Kind::SaveFile).empty());
        EXPECT_EQ(console, "saveDepthMap: no depth map\n");
    }
}

// ---- movie ----------------------------------------------------------------------------------------------------

TEST_F(SequenceOutputTest, MovieHoldsTheFourteenFramesInItsContainer) {
    // A user's own file in the settings folder of the same name as a frame stays.
    const QString planted = CApplicationSettings::settingsFolder() + "0003.jpg";
    QDir().mkpath(CApplicationSettings::settingsFolder());
    QFile plant(planted);
    ASSERT_TRUE(plant.open(QIODevice::WriteOnly));
    plant.write("mine");
    plant.close();

    std::vector<QString> subtitles;
    output->setFrameObserver([&](int, const quint16*, int, int, const CropData* crop) {
        ASSERT_NE(crop, nullptr);
        EXPECT_TRUE(crop->bBackground);
        EXPECT_TRUE(crop->bTextBottom);
        EXPECT_EQ(crop->iFontSize, 0);
        subtitles.push_back(crop->strText);
    });
    seam.answerFile(path("clip"));
    {
        // The log names the frames by their number, never by the private folder they are written into.
        ProgressLogWatcher watcher;
        ASSERT_TRUE(quiet([&] { return output->saveAnimationVideo(80, "Author", "Title"); }));
        EXPECT_TRUE(watcher.log.contains("Videobild 1 von 14 wird als 8-Bit .jpg gespeichert."))
            << watcher.log.toStdString();
        EXPECT_FALSE(watcher.log.contains("frames-")) << watcher.log.toStdString();
        EXPECT_FALSE(watcher.log.contains(".jpg wird")) << watcher.log.toStdString();
    }
    ASSERT_EQ(seam.requests.size(), 1u);
    EXPECT_EQ(seam.requests[0].caption, "Video speichern");
    EXPECT_EQ(seam.requests[0].filter, ";;Quicktime (*.mov)");
    EXPECT_TRUE(seam.requests[0].startPath.endsWith("_20240303_140509"));
    ASSERT_EQ(subtitles.size(), 14u);
    EXPECT_EQ(subtitles.front(), "Title - Author");

    const QByteArray movie = fileBytes(path("clip.mov"));
    ASSERT_GT(movie.size(), 36 + 736);
    // The fourteen frames are listed in "stsz" and lie back to back from offset 36.
    const int atom = movie.size() - 736;
    std::array<quint32, 14> sizes{};
    quint32 total = 0;
    for (int n = 0; n < 14; ++n) {
        sizes[n] = be32(movie, atom + 607 + 20 + 4 * n);
        const int start = 36 + int(total);
        EXPECT_EQ(quint8(movie[start]), 0xFF) << "frame " << n;
        EXPECT_EQ(quint8(movie[start + 1]), 0xD8) << "frame " << n;
        total += sizes[n];
    }
    EXPECT_EQ(quint32(movie.size()), 36 + total + 736);
    EXPECT_EQ(movie.left(36), animation::movieHeader(total));
    EXPECT_EQ(movie.right(736), animation::movieAtom(sizes));
    EXPECT_EQ(be32(movie, atom + 683 + 16), 36u);

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(path("clip.mov")));
    EXPECT_EQ(counter("m_iVideoCreated"), 1);
    EXPECT_TRUE(handOffFrames().isEmpty());
    EXPECT_EQ(console.count("Removed: 1 - "), 14);
    EXPECT_EQ(fileBytes(planted), "mine");
    QFile::remove(planted);

    // A name with the ending in any case gets nothing appended; an author alone is the subtitle.
    subtitles.clear();
    seam.answerFile(path("clip2.MOV"));
    ASSERT_TRUE(quiet([&] { return output->saveAnimationVideo(80, "Author", ""); }));
    EXPECT_TRUE(QFileInfo(path("clip2.MOV")).isFile());
    EXPECT_FALSE(QFileInfo::exists(path("clip2.MOV.mov")));
    EXPECT_EQ(subtitles.front(), "Author");
}

TEST_F(SequenceOutputTest, AMovieNameCompletedToAnExistingFileIsAskedAbout) {
    // "clip" becomes clip.mov, which exists: the picture save's question decides; No keeps the old movie.
    seam.realQuestions = true;
    putFile(path("clip.mov"), "old movie");
    struct Case {
        bool replace;
        bool written;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.replace);
        opened.clear();
        const int counted = counter("m_iVideoCreated");
        QuestionAnswerer answerer({c.replace});
        seam.answerFile(path("clip"));
        EXPECT_EQ(quiet([&] { return output->saveAnimationVideo(80, "", ""); }), c.written);
        ASSERT_EQ(answerer.shown.size(), 1u);
        EXPECT_EQ(answerer.shown[0].title, "Warnung");
        EXPECT_EQ(answerer.shown[0].text, "Die Datei \"clip.mov\" existiert bereits. Ersetzen?");
        EXPECT_TRUE(answerer.shown[0].hasAccept);
        EXPECT_EQ(fileBytes(path("clip.mov")) == "old movie", !c.written);
        EXPECT_EQ(opened.size(), c.written ? 1u : 0u);
        EXPECT_EQ(counter("m_iVideoCreated") - counted, c.written ? 1 : 0);
    }
    // The name the dialog returned was asked about by the dialog itself.
    QuestionAnswerer answerer({});
    seam.answerFile(path("clip.mov"));
    EXPECT_TRUE(quiet([&] { return output->saveAnimationVideo(80, "", ""); }));
    EXPECT_TRUE(answerer.shown.empty());
}

TEST_F(SequenceOutputTest, AnimationFramesWipeBetweenTheTwoResults) {
    const std::size_t count = std::size_t(kSequenceFullWidth) * kSequenceFullHeight * 3;
    // Which source each frame's columns came from: 'b' before, 'a' after, per column of row 0.
    const auto sources = [&](const quint16* composition) {
        QString s;
        for (int x = 0; x < kSequenceFullWidth; ++x)
            s += std::memcmp(composition + x * 3, series->m_pImage + x * 3, 6) == 0 ? 'b' : 'a';
        return s;
    };
    std::vector<QString> seen;
    output->setFrameObserver([&](int, const quint16* composition, int w, int h, const CropData*) {
        ASSERT_EQ(w, kSequenceFullWidth);
        ASSERT_EQ(h, kSequenceFullHeight);
        seen.push_back(sources(composition));
    });
    seam.answerFile(path("wipe.mov"));
    ASSERT_TRUE(quiet([&] { return output->saveAnimationVideo(50, "", ""); }));
    ASSERT_EQ(seen.size(), 14u);
    EXPECT_EQ(seen[0], QString(60, 'b'));
    EXPECT_EQ(seen[1], QString(12, 'a') + QString(48, 'b'));
    EXPECT_EQ(seen[7], QString(60, 'a'));
    EXPECT_EQ(seen[12], QString(36, 'b') + QString(24, 'a'));

    // With the exposure dock visible every frame shows the series result.
    m_services.exposureDock = true;
    bool allSeries = true;
    output->setFrameObserver([&](int, const quint16* composition, int, int, const CropData*) {
        allSeries = allSeries && std::memcmp(composition, series->m_pImage, count * 2) == 0;
    });
    seam.answerFile(path("dock.mov"));
    ASSERT_TRUE(quiet([&] { return output->saveAnimationVideo(50, "", ""); }));
    EXPECT_TRUE(allSeries);
}

TEST_F(SequenceOutputTest, MovieFailuresAreReportedAndNothingIsOpened) {
    ContinuePresser presser;
    // The movie's name is taken by a folder.
    QDir().mkpath(path("taken.mov"));
    seam.answerFile(path("taken.mov"));
    EXPECT_FALSE(quiet([&] { return output->saveAnimationVideo(80, "", ""); }));
    EXPECT_EQ(presser.presses, 1);
    EXPECT_TRUE(presser.log.contains("Dateifehler: " + path("taken.mov") + " konnte nicht erstellt werden"))
        << presser.log.toStdString();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(handOffFrames().isEmpty());

    // A buffer that cannot be had.
    const animation::AllocationHook before =
        animation::setAllocationHook([](std::size_t bytes) { return bytes != 800u * 600u * 6u; });
    seam.answerFile(path("memory.mov"));
    EXPECT_FALSE(quiet([&] { return output->saveAnimationVideo(80, "", ""); }));
    animation::setAllocationHook(before);
    EXPECT_EQ(presser.presses, 2);
    EXPECT_TRUE(presser.log.contains("Nicht genug Arbeitsspeicher zum Speichern verfügbar."));
    EXPECT_FALSE(QFileInfo::exists(path("memory.mov")));
    EXPECT_TRUE(opened.empty());

    // The sixth frame cannot be written: the movie fails and the one that was there stays.
    static int frameWrites;
    frameWrites = 0;
    const WriterAllocationHook writerBefore = setCropAllocationHook([](std::size_t) { return ++frameWrites != 6; });
    putFile(path("gap.mov"), "old movie");
    seam.answerFile(path("gap.mov"));
    EXPECT_FALSE(quiet([&] { return output->saveAnimationVideo(80, "", ""); }));
    setCropAllocationHook(writerBefore);
    EXPECT_EQ(presser.presses, 3);
    EXPECT_EQ(fileBytes(path("gap.mov")), "old movie");
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(handOffFrames().isEmpty());
}

// ---- web page -------------------------------------------------------------------------------------------------

TEST_F(SequenceOutputTest, WebExportWritesThePageAndItsFrames) {
    const QString chosen = path("web");
    QDir().mkpath(chosen);
    host->crop.status = 0;
    seam.answerFile(chosen);
    ASSERT_TRUE(quiet([&] { return output->saveWebAnimation(70, "", QString::fromUtf8("<b>&\xc3\xbc")); }));
    ASSERT_EQ(seam.requests.size(), 1u);
    EXPECT_EQ(seam.requests[0].kind, Kind::Directory);
    EXPECT_EQ(seam.requests[0].caption, QString::fromUtf8("Speicherpfad ausw\xc3\xa4hlen"));

    const QString folder = webFolder(chosen);
    for (int n = 0; n < 14; ++n) {
        const Picture frame = readPicture(folder + QString::asprintf("/ImageSequence/%04d.jpg", n));
        EXPECT_EQ(frame.width, kSequenceFullWidth) << n;
        EXPECT_EQ(frame.height, kSequenceFullHeight) << n;
    }
    const QByteArray page = fileBytes(folder + "/Web.html");
    EXPECT_TRUE(page.contains("charset=utf-8"));
    EXPECT_TRUE(page.contains("> &lt;b&gt;&amp;\xc3\xbc</br>\n"));
    EXPECT_TRUE(page.contains("Sun Mar 3 2024, 14:05:09"));
    EXPECT_TRUE(page.contains("<a href=\"http://www.orvane.example\">"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(folder + "/Web.html"));
    EXPECT_EQ(counter("m_iWebAnimCreated"), 1);

    // A rejected crop dialog writes and counts nothing.
    host->crop.status = 1;
    const QString second = path("web2");
    QDir().mkpath(second);
    seam.answerFile(second);
    EXPECT_FALSE(quiet([&] { return output->saveWebAnimation(70, "", ""); }));
    EXPECT_TRUE(QDir(second).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_EQ(counter("m_iWebAnimCreated"), 1);
}

TEST_F(SequenceOutputTest, WebExportNeverWritesIntoAFolderPlantedByAnother) {
    // Another user shares the chosen folder and has made the export's folder for this second, with the
    // page and the first frame as links to the victim's files; the next name is a link to a folder of the
    // victim's. The export makes a folder of its own under a third name and writes nothing through them.
    constexpr uid_t kOtherUser = 4321;
    const QString shared = path("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    // A group folder: what is made in it takes its group and keeps the group bit.
    ::chmod(QFile::encodeName(shared).constData(), 03777);
    putFile(path("victim.html"), "victim's page");
    putFile(path("victim.jpg"), "victim's picture");
    QDir().mkpath(path("victim-folder"));
    const QString planted = webFolder(shared);
    ASSERT_TRUE(QDir().mkpath(planted + "/ImageSequence"));
    ASSERT_TRUE(QFile::link(path("victim.html"), planted + "/Web.html"));
    ASSERT_TRUE(QFile::link(path("victim.jpg"), planted + "/ImageSequence/0000.jpg"));
    ASSERT_TRUE(QFile::link(path("victim-folder"), planted + "_2"));
    if (::geteuid() == 0) {
        for (const QString& f : {planted, planted + "/ImageSequence", planted + "/Web.html",
                                 planted + "/ImageSequence/0000.jpg", planted + "_2"})
            ASSERT_EQ(::lchown(QFile::encodeName(f).constData(), kOtherUser, kOtherUser), 0);
        ::chmod(QFile::encodeName(planted).constData(), 0777);
        ::chmod(QFile::encodeName(planted + "/ImageSequence").constData(), 0777);
    }

    host->crop.status = 0;
    seam.answerFile(shared);
    ASSERT_TRUE(quiet([&] { return output->saveWebAnimation(70, "", "Titel"); }));

    EXPECT_EQ(fileBytes(path("victim.html")), "victim's page");
    EXPECT_EQ(fileBytes(path("victim.jpg")), "victim's picture");
    EXPECT_TRUE(QDir(path("victim-folder")).isEmpty());
    EXPECT_EQ(QDir(planted).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
              (QStringList{"ImageSequence", "Web.html"}));
    EXPECT_EQ(QDir(planted + "/ImageSequence").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
              QStringList{"0000.jpg"});

    const QString own = planted + "_3";
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(own + "/Web.html"));
    const QFileInfo folder(own);
    EXPECT_TRUE(folder.isDir() && !folder.isSymLink());
    EXPECT_EQ(folder.ownerId(), ::geteuid());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, newFolderModeHere(shared + "/reference-folder")) << "a new folder's usual mode";
    EXPECT_TRUE(QFileInfo(own + "/Web.html").isFile() && !QFileInfo(own + "/Web.html").isSymLink());
    for (int n = 0; n < 14; ++n) {
        const QFileInfo frame(own + QString::asprintf("/ImageSequence/%04d.jpg", n));
        EXPECT_TRUE(frame.isFile() && !frame.isSymLink()) << n;
    }
}

TEST_F(SequenceOutputTest, AFailedWebExportShowsTheErrorAndLeavesNothing) {
    // A full disk takes one frame, or leaves no room for the page: the writer's error is shown, no page is
    // written or opened, and no part of the export stays behind.
    struct Case {
        const char* name;
        const char* options;
        int fullAtFrame;   // the disk is full while this frame is written (-1: never)
        const char* error; // the file the error names
    };
    // The small disk's inodes: its root, the export's folder, "ImageSequence" and the fourteen frames (each
    // new file takes the inode of the name it is written under); the page finds none left.
    const Case cases[] = {
        {"frame", "size=1m", 5, "/ImageSequence/0005.jpg"},
        {"page", "size=1m,nr_inodes=17", -1, "/Web.html"},
    };
    host->crop.status = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const oktest::SmallTmpfs disk(path(c.name), c.options);
        if (!disk.mounted())
            GTEST_SKIP() << disk.skipReason();
        opened.clear();
        output->setFrameObserver([&](int n, const quint16*, int, int, const CropData*) {
            if (n == c.fullAtFrame)
                disk.fill();
            else if (n == c.fullAtFrame + 1)
                disk.drain();
        });
        ContinuePresser presser;
        seam.answerFile(disk.path());
        EXPECT_FALSE(quiet([&] { return output->saveWebAnimation(70, "", ""); }));
        output->setFrameObserver(nullptr);
        EXPECT_EQ(presser.presses, 1);
        EXPECT_TRUE(presser.log.contains("Dateifehler: " + webFolder(disk.path()) + c.error +
                                         " konnte nicht erstellt werden"))
            << presser.log.toStdString();
        EXPECT_TRUE(opened.empty());
        disk.drain();
        EXPECT_TRUE(QDir(disk.path()).isEmpty()) << QDir(disk.path()).entryList().join(", ").toStdString();
    }
}

// A disk that keeps no modes (an SMB share opened through the desktop, GVfs, answers every mode change with
// EOPNOTSUPP) takes the whole export: its page is opened and nothing is said. A mode change the disk fails
// (an input/output error) fails the export with the disk's reason, and nothing of it stays. On the folders'
// seam.
TEST_F(SequenceOutputTest, AWebExportIsWholeOnADiskThatKeepsNoModes) {
    const struct {
        const char* what;
        int answer;
        const char* reason; // empty: written
    } rows[] = {
        {"no modes kept (EOPNOTSUPP)", EOPNOTSUPP, ""},
        {"a mode change the disk fails (EIO)", EIO, "der Datenträger meldet einen Lese- oder Schreibfehler"},
    };
    host->crop.status = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString chosen = path(QString("modes-%1").arg(row.answer));
        ASSERT_TRUE(QDir().mkpath(chosen));
        opened.clear();
        seam.answerFile(chosen);
        FileSystemAnswers answers;
        answers.mode = row.answer;
        FolderHandle::answerAs(answers);
        ContinuePresser presser;
        const bool written = quiet([&] { return output->saveWebAnimation(70, "", "Titel"); });
        FolderHandle::answerAs({});
        const QString folder = webFolder(chosen);
        if (*row.reason == '\0') {
            EXPECT_TRUE(written);
            EXPECT_EQ(presser.presses, 0) << presser.log.toStdString();
            EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(folder + "/Web.html")});
            EXPECT_TRUE(fileBytes(folder + "/Web.html").contains("Titel"));
            for (int n = 0; n < 14; ++n)
                EXPECT_EQ(readPicture(folder + QString::asprintf("/ImageSequence/%04d.jpg", n)).width,
                          kSequenceFullWidth)
                    << n;
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(presser.presses, 1);
            EXPECT_TRUE(presser.log.contains(
                "Dateifehler: " + folder + " konnte nicht erstellt werden: " + QString::fromUtf8(row.reason)))
                << presser.log.toStdString();
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(QDir(chosen).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{});
        }
    }
}

// The export on a real SMB share of a samba of the test's own, mounted through GVfs by a plain user, as whose
// the interface thread writes it: every mode change refused there, the export is whole and its page opened.
TEST_F(SequenceOutputTest, AWebExportIsWrittenOnAShareOpenedThroughTheDesktop) {
    QTemporaryDir work;
    oktest::GvfsShare share(work.path());
    if (!share.mounted())
        GTEST_SKIP() << share.skipReason();
    host->crop.status = 0;
    seam.answerFile(share.path());
    ContinuePresser presser;
    bool written = false;
    {
        const oktest::GvfsShare::UserScope user(share);
        ASSERT_TRUE(user.taken());
        written = quiet([&] { return output->saveWebAnimation(70, "", "Titel"); });
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(presser.presses, 0) << presser.log.toStdString();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(webFolder(share.path()) + "/Web.html")});
    const QString folder = webFolder(share.folder());
    EXPECT_TRUE(fileBytes(folder + "/Web.html").contains("Titel"));
    for (int n = 0; n < 14; ++n)
        EXPECT_EQ(readPicture(folder + QString::asprintf("/ImageSequence/%04d.jpg", n)).width,
                  kSequenceFullWidth)
            << n;
}

// A folder another user may write into: a group folder (mode 2775, that user's group) without the sticky
// bit, so that user may rename anything in it. The test's folder is opened for that user to reach it.
QString groupFolder(const QString& base, const QString& name, gid_t group) {
    ::chmod(QFile::encodeName(base).constData(), 0755);
    const QString folder = base + "/" + name;
    QDir().mkpath(folder);
    if (::geteuid() == 0)
        ::chown(QFile::encodeName(folder).constData(), 0, group);
    ::chmod(QFile::encodeName(folder).constData(), 02775);
    return folder;
}

// Puts a folder of another user at `folder` whose frame names and page are links to `victim`.
void plantLinkedExport(const QString& folder, const QString& victim, uid_t other) {
    QDir().mkpath(folder + "/ImageSequence");
    QStringList made{folder, folder + "/ImageSequence", folder + "/Web.html"};
    QFile::link(victim, folder + "/Web.html");
    for (int n = 0; n < 14; ++n) {
        made << folder + QString::asprintf("/ImageSequence/%04d.jpg", n);
        QFile::link(victim, made.back());
    }
    if (::geteuid() == 0)
        for (const QString& f : made)
            ::lchown(QFile::encodeName(f).constData(), other, other);
}

// The regular files anywhere below `folder` (links and folders are not counted).
QStringList regularFilesBelow(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

TEST_F(SequenceOutputTest, WebExportWritesNothingThroughItsFolderTakenOverBetweenFrames) {
    // Another user renames the export's folder away between two frames and puts one of the same name in
    // its place whose frames and page are links to the user's thesis. Nothing is written through them: the
    // export fails naming its folder, the thesis keeps its bytes, the other folder stays as it was put
    // there, and the export's own folder (wherever it went) holds nothing of the export any more.
    constexpr uid_t kOtherUser = 65534;
    const QString shared = groupFolder(m_dir.path(), "group", kOtherUser);
    const QString thesis = privateThesis();
    const QString own = webFolder(shared);
    const QString away = shared + "/renamed-away";
    output->setFrameObserver([&](int n, const quint16*, int, int, const CropData*) {
        if (n != 4)
            return;
        ASSERT_EQ(::rename(QFile::encodeName(own).constData(), QFile::encodeName(away).constData()), 0);
        plantLinkedExport(own, thesis, kOtherUser);
    });
    ContinuePresser presser;
    host->crop.status = 0;
    seam.answerFile(shared);
    EXPECT_FALSE(quiet([&] { return output->saveWebAnimation(70, "", ""); }));
    output->setFrameObserver(nullptr);

    EXPECT_EQ(fileBytes(thesis), "the thesis");
    EXPECT_EQ(presser.presses, 1);
    EXPECT_TRUE(presser.log.contains("Dateifehler: " + own + " konnte nicht erstellt werden"))
        << presser.log.toStdString();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(QDir(own).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden),
              (QStringList{"ImageSequence", "Web.html"}));
    EXPECT_TRUE(QFileInfo(own + "/Web.html").isSymLink());
    const QStringList planted =
        QDir(own + "/ImageSequence").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden);
    EXPECT_EQ(planted.size(), 14);
    for (const QString& name : planted)
        EXPECT_TRUE(QFileInfo(own + "/ImageSequence/" + name).isSymLink()) << name.toStdString();
    EXPECT_TRUE(QDir(away).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden).isEmpty());
}

TEST_F(SequenceOutputTest, WebExportWritesNothingThroughItsFolderTakenOverByAnotherProcess) {
    // The same as a real race: a second process of another user swaps every folder the export makes in the
    // group folder for one of its own with links to the user's thesis, as fast as it can, for three exports
    // in a row. Each export waits at its sixth frame until its folder was taken (so the race is always
    // lost by the export), then writes on: the thesis keeps its bytes and no file of the export is left
    // anywhere in the group folder.
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's process needs root to start";
    constexpr uid_t kOtherUser = 65534;
    constexpr int kExports = 3;
    const QString shared = groupFolder(m_dir.path(), "group", kOtherUser);
    const QString thesis = privateThesis();

    // Every name the child needs, made before it starts: it allocates nothing.
    const QString own = webFolder(shared);
    std::vector<std::string> names, aways, links;
    for (int k = 1; k <= kExports; ++k) {
        const QString name = own + (k > 1 ? QString("_%1").arg(k) : QString());
        names.push_back(QFile::encodeName(name).toStdString());
        aways.push_back(QFile::encodeName(shared + QString("/away-%1").arg(k)).toStdString());
        links.push_back(QFile::encodeName(name + "/Web.html").toStdString());
        for (int n = 0; n < 14; ++n)
            links.push_back(QFile::encodeName(name + QString::asprintf("/ImageSequence/%04d.jpg", n)).toStdString());
    }
    std::vector<std::string> sequences;
    for (const std::string& name : names)
        sequences.push_back(name + "/ImageSequence");
    const std::string target = QFile::encodeName(thesis).toStdString();

    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(stop[1]);
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(2);
        timespec start {};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            pollfd done{stop[0], POLLIN, 0};
            if (::poll(&done, 1, 0) > 0)
                ::_exit(0);
            timespec now {};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            if (now.tv_sec - start.tv_sec > 50) // bounded, whatever happens to the test
                ::_exit(1);
            for (std::size_t k = 0; k < names.size(); ++k) {
                struct stat st {};
                if (::lstat(names[k].c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid == kOtherUser)
                    continue;
                if (::rename(names[k].c_str(), aways[k].c_str()) != 0)
                    continue;
                ::mkdir(names[k].c_str(), 0777);
                ::mkdir(sequences[k].c_str(), 0777);
                for (std::size_t l = k * 15; l < (k + 1) * 15; ++l)
                    ::symlink(target.c_str(), links[l].c_str());
            }
        }
    }
    ::close(stop[0]);

    ContinuePresser presser;
    host->crop.status = 0;
    for (int k = 0; k < kExports; ++k) {
        SCOPED_TRACE(k);
        // The export's folder of this round is the next name: the ones before are the other user's now.
        output->setFrameObserver([&](int n, const quint16*, int, int, const CropData*) {
            if (n != 5)
                return;
            for (int wait = 0; wait < 20000; ++wait) { // bounded
                struct stat st {};
                if (::lstat(names[k].c_str(), &st) == 0 && st.st_uid == kOtherUser)
                    return;
                ::usleep(1000);
            }
            ADD_FAILURE() << "the other user's process never took the export's folder";
        });
        seam.answerFile(shared);
        EXPECT_FALSE(quiet([&] { return output->saveWebAnimation(70, "", ""); }));
    }
    output->setFrameObserver(nullptr);
    ::close(stop[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(fileBytes(thesis), "the thesis");
    EXPECT_EQ(presser.presses, kExports);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(regularFilesBelow(shared).isEmpty()) << regularFilesBelow(shared).join(", ").toStdString();
}

TEST_F(SequenceOutputTest, AnimationFilesAreEqualWithOneTwoAndSixteenTasks) {
    host->crop.status = 0;
    const auto run = [&](int tasks) {
        oktest_startEngine(tasks);
        const QString name = QString("t%1").arg(tasks);
        seam.answerFile(path(name + ".mov"));
        EXPECT_TRUE(quiet([&] { return output->saveAnimationVideo(90, "A", "T"); }));
        QDir().mkpath(path(name));
        seam.answerFile(path(name));
        EXPECT_TRUE(quiet([&] { return output->saveWebAnimation(90, "A", "T"); }));
        QByteArray all = fileBytes(path(name + ".mov"));
        for (int n = 0; n < 14; ++n)
            all += fileBytes(webFolder(path(name)) + QString::asprintf("/ImageSequence/%04d.jpg", n));
        return all;
    };
    const QByteArray reference = run(1);
    EXPECT_EQ(run(2), reference);
    EXPECT_EQ(run(16), reference);
    oktest_startEngine(2);
}

// ---- exposure series ------------------------------------------------------------------------------------------

TEST_F(SequenceOutputTest, ThreeExposuresFromAFlatPicture) {
    fillAfter([](std::size_t) { return quint16(32768); });
    host->editor = editorProgram;
    seam.choiceAnswers.push_back(0);
    seam.answerFile(path("shot.tiff"), QString("TIFF 16-Bit (*.tiff)"));
    quietly([&] { output->createExposureSeries(); });

    const auto choices = seam.of(Kind::Choice);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].choice.text, "Belichtungsreihe erzeugen");
    EXPECT_EQ(choices[0].choice.buttons.size(), 3);
    EXPECT_EQ(choices[0].choice.topLeft, QPoint(385, 450));
    EXPECT_TRUE(choices[0].choice.styleSheet.contains("min-width: 200px"));
    const auto saves = seam.of(Kind::SaveFile);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].caption, "Belichtungsreihe exportieren");
    EXPECT_EQ(saves[0].filter, "TIF 8-Bit (*.tif);;TIFF 16-Bit (*.tiff)");

    const quint16 expected[] = {4096, 32768, 55108};
    QStringList files;
    for (int k = 1; k <= 3; ++k) {
        const QString file = path(QString("shot_%1.tiff").arg(k, 2, 10, QChar('0')));
        files << QDir::toNativeSeparators(file);
        const Picture p = readPicture(file);
        ASSERT_EQ(p.width, kSequenceFullWidth) << k;
        EXPECT_EQ(p.values[0], expected[k - 1]) << k;
        EXPECT_EQ(p.values.back(), expected[k - 1]) << k;
    }
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, editorProgram);
    EXPECT_EQ(launches[0].arguments, files);
    EXPECT_EQ(counter("m_iExposureSeriesExported"), 1);
    EXPECT_EQ(host->compressionSet, (std::vector<float>{0.0f, 0.5f, 1.0f, 0.25f}));
    EXPECT_TRUE(console.contains("Exportiere " + path("shot_02.tiff") + "\n"));
}

TEST_F(SequenceOutputTest, NineExposuresKeepTheSourceInTheMiddleFile) {
    // Every 16-bit value occurs in the picture.
    fillAfter([](std::size_t i) { return quint16(i & 0xffff); });
    const std::size_t count = std::size_t(kSequenceFullWidth) * kSequenceFullHeight * 3;
    ASSERT_LT(count, 65536u); // the test picture is small: the values wrap into several pictures instead
    host->editor = editorProgram;
    for (std::size_t offset = 0; offset < 65536; offset += count) {
        fillAfter([offset](std::size_t i) { return quint16((i + offset) & 0xffff); });
        seam.choiceAnswers.push_back(2);
        if (offset > 0)
            seam.answer(IDialogSeam::Answer::Accept); // the files of the last round are replaced
        quietly([&] { output->createExposureSeries(path("ramp")); });
        const Picture middle = readPicture(path("ramp_05.tiff"));
        ASSERT_EQ(middle.values.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(middle.values[i], after[i]) << "value " << after[i];
    }
    for (int k = 1; k <= 9; ++k)
        EXPECT_TRUE(QFileInfo(path(QString("ramp_%1.tiff").arg(k, 2, 10, QChar('0')))).isFile()) << k;
    EXPECT_FALSE(QFileInfo::exists(path("ramp_10.tiff")));
}

TEST_F(SequenceOutputTest, SeriesInPreviewModeIsWrittenAtFullSize) {
    addExposure();
    MP_UI_SetPreviewScale(0.5f);
    host->setPreviewMode(true);
    host->editor = editorProgram;
    seam.choiceAnswers.push_back(0);
    quietly([&] { output->createExposureSeries(path("created.tif")); });
    EXPECT_TRUE(CApplicationSettings::instance()->previewMode.load());
    quietly([&] { output->exportExposureSeries(path("exported.tif")); });
    EXPECT_TRUE(CApplicationSettings::instance()->previewMode.load());
    for (const char* file : {"created_01.tif", "created_03.tif", "exported_01.tif"}) {
        const QString name = QString::fromLatin1(file);
        const Picture p = readPicture(path(name));
        EXPECT_EQ(p.width, kSequenceFullWidth) << name.toStdString();
        EXPECT_EQ(p.height, kSequenceFullHeight) << name.toStdString();
    }
    EXPECT_EQ(host->previewToggles, 4);
    EXPECT_FLOAT_EQ(host->compression, 0.25f);
    EXPECT_EQ(launches.size(), 2u);
}

TEST_F(SequenceOutputTest, ABlockedSeriesFileStartsNothing) {
    ContinuePresser presser;
    host->editor = editorProgram;
    QDir().mkpath(path("shot_02.tiff"));
    seam.choiceAnswers.push_back(0);
    quietly([&] { output->createExposureSeries(path("shot.tiff")); });
    EXPECT_EQ(presser.presses, 1);
    EXPECT_TRUE(presser.log.contains("Dateifehler: " + path("shot_02.tiff") + " konnte nicht erstellt werden"))
        << presser.log.toStdString();
    EXPECT_TRUE(launches.empty());

    // A target buffer that cannot be had writes nothing.
    const animation::AllocationHook before = animation::setAllocationHook([](std::size_t) { return false; });
    seam.choiceAnswers.push_back(0);
    quietly([&] { output->createExposureSeries(path("none.tiff")); });
    animation::setAllocationHook(before);
    EXPECT_EQ(presser.presses, 2);
    EXPECT_TRUE(presser.log.contains("Nicht genug Arbeitsspeicher zum Speichern verfügbar."));
    EXPECT_FALSE(QFileInfo::exists(path("none_01.tiff")));
    EXPECT_TRUE(launches.empty());
}

TEST_F(SequenceOutputTest, ExistingSeriesFilesAreAskedAboutOnce) {
    // Before a series is written, the files of it that exist are asked about in one question, in the chosen
    // language; No writes nothing and starts nothing.
    addExposure();
    host->editor = editorProgram;
    seam.realQuestions = true;
    struct Case {
        bool exportSeries;  // the series export (one picture) instead of the synthetic series (three)
        const char* locale;
        QStringList existing;
        bool replace;
        const char* text;
    };
    const Case cases[] = {
        {false, "de_DE", {"shot_01.tiff", "shot_03.tiff"}, false, "2 Dateien existieren bereits. Ersetzen?"},
        {false, "en_GB", {"shot_02.tiff"}, true, "1 file already exists. Replace it?"},
        {true, "de_DE", {"shot_01.tiff"}, false, "1 Datei existiert bereits. Ersetzen?"},
        {true, "en_GB", {"shot_01.tiff", "shot_02.tiff"}, true, "1 file already exists. Replace it?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exportSeries ? "export " : "create ") + c.locale);
        ScopedLanguage language(c.locale);
        ASSERT_TRUE(language.loaded());
        for (const char* name : {"shot_01.tiff", "shot_02.tiff", "shot_03.tiff"})
            QFile::remove(path(name));
        for (const QString& name : c.existing)
            putFile(path(name), "old");
        launches.clear();
        QuestionAnswerer answerer({c.replace});
        if (c.exportSeries) {
            quietly([&] { output->exportExposureSeries(path("shot.tiff")); });
        } else {
            seam.choiceAnswers.push_back(0);
            quietly([&] { output->createExposureSeries(path("shot.tiff")); });
        }
        ASSERT_EQ(answerer.shown.size(), 1u);
        EXPECT_EQ(answerer.shown[0].text, QString::fromUtf8(c.text));
        EXPECT_TRUE(answerer.shown[0].hasAccept);
        const int count = c.exportSeries ? 1 : 3;
        for (int k = 1; k <= 3; ++k) {
            const QString name = QString("shot_%1.tiff").arg(k, 2, 10, QChar('0'));
            SCOPED_TRACE(name.toStdString());
            const bool wasThere = c.existing.contains(name);
            if (k <= count && c.replace) {
                EXPECT_EQ(readPicture(path(name)).width, c.exportSeries ? kSequencePreviewWidth : kSequenceFullWidth);
            } else if (wasThere) {
                EXPECT_EQ(fileBytes(path(name)), "old");
            } else {
                EXPECT_FALSE(QFileInfo::exists(path(name)));
            }
        }
        EXPECT_EQ(launches.size(), c.replace ? 1u : 0u);
        EXPECT_EQ(console.contains("Exportiere"), c.replace);
    }
    // A series whose files are all new asks nothing.
    QuestionAnswerer answerer({});
    seam.choiceAnswers.push_back(0);
    quietly([&] { output->createExposureSeries(path("new.tiff")); });
    EXPECT_TRUE(answerer.shown.empty());
    EXPECT_TRUE(QFileInfo(path("new_03.tiff")).isFile());
}

TEST_F(SequenceOutputTest, SeriesFilesReplaceLinksAtTheirNamesNeverTheirTargets) {
    // Another user puts a link to the user's thesis at shot_03.tiff, before the replace question (answered
    // Replace) or while the first files are written. The series replaces the name: the thesis keeps its
    // bytes and shot_03.tiff is the series' own picture.
    addExposure();
    addExposure();
    addExposure();
    host->editor = editorProgram;
    QDir().mkpath(path("home"));
    const QString thesis = path("home/thesis.odt");
    struct Case {
        const char* name;
        bool exportSeries; // the series export instead of the synthetic series
        bool whileWriting; // planted once the first file is written, not before the question
    };
    const Case cases[] = {
        {"export, before the question", true, false},
        {"create, before the question", false, false},
        {"create, while the first files are written", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putFile(thesis, "the thesis");
        for (const char* name : {"shot_01.tiff", "shot_02.tiff", "shot_03.tiff"})
            putFile(path(name), "old");
        const QString link = path("shot_03.tiff");
        const auto plant = [&] {
            QFile::remove(link);
            ASSERT_TRUE(QFile::link(thesis, link));
        };
        if (!c.whileWriting)
            plant();
        host->onCompression = [&](float value) {
            if (c.whileWriting && value == 0.5f) // the first file is written, the second begins
                plant();
        };
        launches.clear();
        seam.answer(IDialogSeam::Answer::Accept);
        if (c.exportSeries) {
            quietly([&] { output->exportExposureSeries(path("shot.tiff")); });
        } else {
            seam.choiceAnswers.push_back(0);
            quietly([&] { output->createExposureSeries(path("shot.tiff")); });
        }
        host->onCompression = nullptr;
        EXPECT_EQ(fileBytes(thesis), "the thesis");
        const QFileInfo third(link);
        EXPECT_TRUE(third.isFile() && !third.isSymLink());
        EXPECT_EQ(readPicture(link).width, c.exportSeries ? kSequencePreviewWidth : kSequenceFullWidth);
        EXPECT_EQ(launches.size(), 1u);
    }
}

TEST_F(SequenceOutputTest, ADiskFullAtTheThirdFileLeavesTheOlderSeriesWhole) {
    // Five files over an older series of five; the disk is full when the third is written. The error is
    // shown, every file of the older series keeps its bytes, nothing new or half-written is left beside
    // them and no editor is started.
    const oktest::SmallTmpfs disk(path("disk"), "size=1m");
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    host->editor = editorProgram;
    QStringList names;
    for (int k = 1; k <= 5; ++k) {
        names << QString("shot_%1.tiff").arg(k, 2, 10, QChar('0'));
        putFile(disk.path() + "/" + names.back(), QByteArray("old ") + QByteArray::number(k));
    }
    host->onCompression = [&](float value) {
        if (value == 0.5f) // the third of five
            disk.fill();
    };
    ContinuePresser presser;
    seam.choiceAnswers.push_back(1);
    seam.answer(IDialogSeam::Answer::Accept);
    quietly([&] { output->createExposureSeries(disk.path() + "/shot.tiff"); });
    host->onCompression = nullptr;
    disk.drain();

    EXPECT_EQ(presser.presses, 1);
    EXPECT_TRUE(presser.log.contains("Dateifehler: " + disk.path() + "/shot_03.tiff konnte nicht erstellt werden"))
        << presser.log.toStdString();
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(fileBytes(disk.path() + "/" + names[k - 1]), QByteArray("old ") + QByteArray::number(k)) << k;
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden),
              names);
    EXPECT_TRUE(launches.empty());
}

TEST_F(SequenceOutputTest, ASeriesKeptOutOfASharedFolderSaysWhyAndClaimsNoFileSaved) {
    // In a folder everyone may write, with the sticky bit, another user owns shot_03.tiff: the five files of
    // the series are written, none may take its name. The log never says a file was saved, names the file and
    // whose it is in the words of the result save, and says that no file of the series was saved; in German
    // and in English.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    host->editor = editorProgram;
    const QString shared = path("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    // The folder is a third user's, as /srv/shared or /tmp is root's: the saving process owns neither the
    // folder nor the other user's file.
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 65533, 65533), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString his = shared + "/shot_03.tiff";
    putFile(his, "his");
    ASSERT_EQ(::chown(QFile::encodeName(his).constData(), 65534, 65534), 0);
    struct Case {
        const char* locale;
        QString error;
        QString nothingSaved;
        const char* saved;
    };
    const Case cases[] = {
        {"de_DE",
         "Dateifehler: " + his +
             QString::fromUtf8(" konnte nicht erstellt werden: „shot_03.tiff“ gehört einem anderen Benutzer, und in "
                               "diesem Ordner darf nur er es ersetzen"),
         QString::fromUtf8("Keine Datei der Belichtungsreihe wurde gespeichert, vorhandene Dateien sind unverändert."),
         "Speichern erfolgreich"},
        {"en_GB",
         "File error: " + his +
             QString::fromUtf8(" could not be created: “shot_03.tiff” belongs to another user, and in this folder "
                               "only they may replace it"),
         "No file of the exposure series was saved; the files there before are unchanged.", "Saved successfully"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ScopedLanguage language(c.locale);
        ContinuePresser presser;
        launches.clear();
        seam.choiceAnswers.push_back(1); // five pictures
        seam.answer(IDialogSeam::Answer::Accept);
        quietly([&] { output->createExposureSeries(shared + "/shot.tiff"); });
        EXPECT_EQ(presser.presses, 1);
        EXPECT_FALSE(presser.log.contains(c.saved)) << presser.log.toStdString();
        EXPECT_TRUE(presser.log.contains(c.error)) << presser.log.toStdString();
        EXPECT_TRUE(presser.log.contains(c.nothingSaved)) << presser.log.toStdString();
        EXPECT_EQ(fileBytes(his), "his");
        EXPECT_EQ(QDir(shared).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden),
                  QStringList({"shot_03.tiff"}));
        EXPECT_TRUE(launches.empty());
    }
}

TEST_F(SequenceOutputTest, NamesTheSeriesMayNotTakeAreToldAtOnceAndNeverAskedAbout) {
    // In a shared folder with the sticky bit another user owns shot_03.tiff, which nobody but him may
    // replace there, and the user owns shot_01.tiff. Only the user's own files are asked about; a name the
    // series cannot take is told at once with its reason, before any work and without a question, and
    // nothing of his or of the user's is touched.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    addExposure();
    addExposure();
    addExposure();
    host->editor = editorProgram;
    const QString shared = path("sticky");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 65533, 65533), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString mine = shared + "/shot_01.tiff", his = shared + "/shot_03.tiff";
    struct Case {
        const char* name;
        bool exportSeries; // the series export (three pictures) instead of the synthetic series (three)
        bool hisFile;      // his shot_03.tiff is there
        const char* locale;
        QString refusal;   // the line that tells why; empty: the user's file is asked about (and replaced)
    };
    const QString hisLine =
        "Dateifehler: " + his +
        QString::fromUtf8(" konnte nicht erstellt werden: „shot_03.tiff“ gehört einem anderen Benutzer, und in "
                          "diesem Ordner darf nur er es ersetzen");
    const QString hisLineEn = "File error: " + his +
                              QString::fromUtf8(" could not be created: “shot_03.tiff” belongs to another user, and "
                                                "in this folder only they may replace it");
    const Case cases[] = {
        {"export, his and the user's", true, true, "de_DE", hisLine},
        {"create, his and the user's", false, true, "en_GB", hisLineEn},
        {"export, the user's alone", true, false, "de_DE", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLanguage language(c.locale);
        ASSERT_TRUE(language.loaded());
        putFile(mine, "mine");
        if (c.hisFile) {
            putFile(his, "his");
            ASSERT_EQ(::chown(QFile::encodeName(his).constData(), 65534, 65534), 0);
        }
        const QStringList before =
            QDir(shared).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden);
        launches.clear();
        console.clear();
        seam.requests.clear();
        if (c.refusal.isEmpty())
            seam.answer(IDialogSeam::Answer::Accept);
        ContinuePresser presser;
        if (c.exportSeries) {
            quietly([&] { output->exportExposureSeries(shared + "/shot.tiff"); });
        } else {
            seam.choiceAnswers.push_back(0);
            quietly([&] { output->createExposureSeries(shared + "/shot.tiff"); });
        }
        std::vector<QString> questions;
        for (const auto& request : seam.requests)
            if (request.kind == Kind::Question)
                questions.push_back(request.question.text);
        if (c.refusal.isEmpty()) {
            ASSERT_EQ(questions.size(), 1u);
            EXPECT_EQ(questions[0], QString::fromUtf8("1 Datei existiert bereits. Ersetzen?"));
            EXPECT_EQ(readPicture(mine).width, kSequencePreviewWidth);
            EXPECT_EQ(launches.size(), 1u);
        } else {
            EXPECT_TRUE(questions.empty()) << questions[0].toStdString();
            EXPECT_EQ(presser.presses, 1);
            EXPECT_TRUE(presser.log.contains(c.refusal)) << presser.log.toStdString();
            EXPECT_FALSE(console.contains("Exportiere")) << "the series was made before it was refused";
            EXPECT_EQ(fileBytes(his), "his");
            EXPECT_EQ(fileBytes(mine), "mine");
            EXPECT_EQ(QDir(shared).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden),
                      before);
            EXPECT_TRUE(launches.empty());
        }
        for (const QString& name :
             QDir(shared).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden))
            ASSERT_TRUE(QFile::remove(shared + "/" + name));
    }
}

TEST_F(SequenceOutputTest, SeriesExportWritesEachPictureWithItsPlanes) {
    // The master is a camera picture whose Exif names its maker and model.
    CExposure* master = addExposure();
    master->m_filePath = path("master.jpg");
    ASSERT_TRUE(oktest::writeJpeg(master->m_filePath, 8, 6, 0, oktest::cameraExif()));
    series->m_pMaster = master;

    struct Case {
        QString editor;                   // the options' editor
        std::optional<QString> chosen;    // what the chooser sets
        int launches;
        int counted;
    };
    QFile plain(path("plain-file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const Case cases[] = {
        {editorProgram, std::nullopt, 1, 1},
        {"", std::nullopt, 0, 0},          // no editor, chooser cancelled
        {"", editorProgram, 1, 1},          // chosen when asked
        {path("plain-file"), std::nullopt, 0, 1}, // not a program: never started
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor.toStdString());
        launches.clear();
        const int countedBefore = counter("m_iExposureSeriesExported");
        host->editor = c.editor;
        host->editorChosenInOptions = c.chosen;
        QFile::remove(path("series_01.tif"));
        seam.answerFile(path("series.tif"), QString("TIF 8-Bit (*.tif)"));
        ProgressLogWatcher watcher;
        quietly([&] { output->exportExposureSeries(); });
        EXPECT_TRUE(console.contains("Exportiere " + path("series_01.tif")));
        EXPECT_TRUE(watcher.log.contains("Belichtungsreihe wird exportiert.")) << watcher.log.toStdString();
        EXPECT_EQ(tiffTag(path("series_01.tif"), "Make"), "Acme");
        EXPECT_EQ(tiffTag(path("series_01.tif"), "Model"), "X<1>");
        const Picture written = readPicture(path("series_01.tif"));
        ASSERT_EQ(written.width, kSequencePreviewWidth);
        ASSERT_EQ(written.channels, 4);
        EXPECT_EQ(written.values[3], 255); // the first picture has no alpha from its planes
        EXPECT_EQ(written.values[4 * 7 + 1], quint16((22 * 257) & 0xffff) >> 8);
        ASSERT_EQ(int(launches.size()), c.launches);
        if (c.launches) {
            EXPECT_EQ(launches[0].arguments, QStringList{QDir::toNativeSeparators(path("series_01.tif"))});
        }
        EXPECT_EQ(counter("m_iExposureSeriesExported") - countedBefore, c.counted);
    }
}

TEST_F(SequenceOutputTest, CommandsEndBeforeAnyDialogWithoutTheirPicture) {
    host->editor = editorProgram;
    const auto runAll = [&](bool withExport) {
        quietly([&] { output->saveAnimationVideo(80, "", ""); });
        quietly([&] { output->saveWebAnimation(80, "", ""); });
        quietly([&] { output->createExposureSeries(); });
        if (withExport) {
            quietly([&] { output->exportExposureSeries(); });
            quietly([&] { output->saveDepthMap(); });
        }
    };
    // The main buffer of another size than the working image.
    ASSERT_TRUE(CPostProcessing::allocateBuffer(after.data(), kSequenceFullWidth, kSequenceFullHeight, kSequencePreviewWidth,
                                                kSequencePreviewHeight, false));
    runAll(false);
    EXPECT_TRUE(seam.requests.empty());
    EXPECT_EQ(host->cropCalls, 0);

    // No series at all: only the depth map's message that it needs a focus series.
    series.reset();
    runAll(true);
    ASSERT_EQ(seam.requests.size(), 1u);
    EXPECT_EQ(seam.requests[0].kind, Kind::Question);
    EXPECT_EQ(host->cropCalls, 0);
    EXPECT_TRUE(launches.empty());
    series = std::make_unique<CExposureSeries>();
}

} // namespace
