// The main window's batch window: built once at construction with adapters to the HDR operator dock, the
// options, the RAW development window, the info dock and the presets-dock timer, and reached by the window's
// batch and browser slots through its small interface.
#include "program/HDRMainWindow.h"

#include "gui/batch/HDRBatchWindow.h"
#include "gui/batch/batch_peers.h"
#include "gui/operators/HDROperatorDockWidget.h"
#include "gui/operators/HDRPresetGroupBox.h"
#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/operators/HDRPresetsDockWidget.h"
#include "program/HDRInfoDockWidget.h"

#include <QAction>
#include <QComboBox>
#include <QSignalBlocker>
#include <QTimer>

#include <functional>

namespace {

// The HDR operator dock as the batch window reads and steers it.
class BatchOperatorDockPart : public IBatchOperatorDock {
public:
    // The dock may be null; the methods then answer with empty texts or zeros. The compression
    // comes as a function so that it is read at the time of asking.
    BatchOperatorDockPart(HDROperatorDockWidget* dock, std::function<float()> compression)
        : m_pDock(dock), m_compression(std::move(compression)) {}

    QStringList presetTexts() const override {
        QStringList texts;
        if (QComboBox* combo = m_pDock ? m_pDock->m_pPresetCombo : nullptr)
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        return texts;
    }
    QString currentPresetText() const override {
        return m_pDock && m_pDock->m_pPresetCombo ? m_pDock->m_pPresetCombo->currentText() : QString();
    }
    // An unknown text, or one that differs only in case, leaves the selection as it is.
    void selectPresetQuietly(const QString& text) override {
        QComboBox* combo = m_pDock ? m_pDock->m_pPresetCombo : nullptr;
        if (!combo)
            return;
        const int found = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found < 0)
            return;
        // Blocks the dock and not the combo box: slots connected to the combo still run and can
        // bring the dock up to date, while signals the dock itself would emit meanwhile are
        // dropped.
        const QSignalBlocker blocker(m_pDock);
        combo->setCurrentIndex(found);
    }
    QString currentKernelName() const override { return m_pDock ? m_pDock->currentKernelName() : QString(); }
    void currentOperatorParameters(float* block) const override {
        if (m_pDock) {
            m_pDock->currentOperatorParameters(block);
            return;
        }
        // The caller's block must hold kBlockFloats floats. Without a dock it is zeroed, so the
        // caller never reads uninitialised values.
        std::fill(block, block + HDROperatorDockWidget::kBlockFloats, 0.0f);
    }
    // Calling an empty std::function would throw, hence the test before the call.
    float compression() const override { return m_compression ? m_compression() : 0.0f; }

private:
    HDROperatorDockWidget* m_pDock;
    std::function<float()> m_compression;
};

// The presets dock's tiles, in tile order: their titles and stacks.
class BatchPresetsPart : public IBatchPresetSource {
public:
    // The dock pointer is only borrowed. A null dock counts as one without tiles.
    explicit BatchPresetsPart(HDRPresetsDockWidget* dock) : m_pDock(dock) {}
    int presetCount() const override { return m_pDock ? m_pDock->presetCount() : 0; }
    QString presetTitle(int index) const override {
        HDRPresetGroupBox* tile = m_pDock ? m_pDock->presetAt(index) : nullptr;
        return tile ? tile->title() : QString();
    }
    // Returns null when there is no dock or no tile at the index, so callers have to test the
    // result.
    CPostProcessing* presetAt(int index) const override {
        HDRPresetGroupBox* tile = m_pDock ? m_pDock->presetAt(index) : nullptr;
        return tile ? tile->stack() : nullptr;
    }

private:
    HDRPresetsDockWidget* m_pDock;
};

// The main window's side, answered by functions the window fills in.
class BatchHostPart : public IBatchWindowHost {
public:
    // These members start out empty and are filled by createBatchWindow() only after the batch
    // window has been built with this object's address. The overrides therefore test each one and
    // fall back to 0, an empty string or doing nothing.
    std::function<int()> height;
    std::function<QString(int)> folder; // 0 images, 1 series, 2 results
    std::function<void()> rawDevelopment;
    std::function<void(bool)> pause;
    HDRInfoDockWidget* info = nullptr;
    QAction* infoAction = nullptr;
    HDRPostProcessingDockWidget* postProcessing = nullptr;

    int mainWindowHeight() const override { return height ? height() : 0; }
    QString defaultImagePath() const override { return folder ? folder(0) : QString(); }
    QString defaultSeriesPath() const override { return folder ? folder(1) : QString(); }
    QString defaultResultPath() const override { return folder ? folder(2) : QString(); }
    void showRawDevelopment() override {
        if (rawDevelopment)
            rawDevelopment();
    }
    void pausePresetsTimer(bool paused) override {
        if (pause)
            pause(paused);
    }
    QString infoText() const override { return info ? info->infoText() : QString(); }
    void setInfoText(const QString& html) override {
        if (info)
            info->setInfoText(html);
    }
    // The saved text is kept in the info dock itself, so this adapter has no copy that could get
    // out of step.
    QString savedInfoText() const override { return info ? info->m_sSavedInfoText : QString(); }
    void setSavedInfoText(const QString& html) override {
        if (info)
            info->m_sSavedInfoText = html;
    }
    void hideInfoDock() override {
        if (info)
            info->hide();
    }
    // Reads the check mark of the action, not the visibility of the dock.
    bool isInfoChecked() const override { return infoAction && infoAction->isChecked(); }
    int structureType() const override { return postProcessing ? postProcessing->structureType() : 0; }
    void setStructureType(int type) override {
        if (postProcessing)
            postProcessing->setStructureType(type);
    }
};

// The batch window as the main window's slots run it; it owns the adapters.
class BatchWindowPart : public QObject, public IBatchWindow {
public:
    BatchWindowPart(QWidget* parent, HDROperatorDockWidget* dock, HDRPresetsDockWidget* presets,
                    std::function<float()> compression)
        : QObject(parent), m_dock(dock, std::move(compression)), m_presets(presets),
          m_pWindow(new HDRBatchWindow(parent, &m_dock, &m_presets, &m_host)) {
        m_pWindow->setObjectName("batch_window");
    }
    // The destructor body runs before the members are destroyed, so the window goes while the
    // adapters it points to still exist.
    ~BatchWindowPart() override { delete m_pWindow; }

    void setBrowserMode(bool browser) override { m_pWindow->setBrowserMode(browser); }
    void setDroppedPath(const QString& path) override { m_pWindow->setDroppedPath(path); }
    int exec() override { return m_pWindow->exec(); }
    VecSExp takeSeriesList() override { return m_pWindow->takeSeriesToOpen(); }
    // One series per picture: the window hands back a series, never loose file names.
    QStringList takeFileNames() override { return QStringList(); }

    // Hands out the member itself to be filled in place. The window holds its address, so filling
    // a copy would have no effect.
    BatchHostPart& host() { return m_host; }
    HDRBatchWindow* window() const { return m_pWindow; }

private:
    BatchOperatorDockPart m_dock;
    BatchPresetsPart m_presets;
    BatchHostPart m_host;
    // Has to stay the last member: members are built in the order of declaration, and the window's
    // constructor receives the addresses of the three adapters above.
    HDRBatchWindow* m_pWindow;
};

} // namespace

void HDRMainWindow::createBatchWindow() {
    // Both casts give null when a dock is missing or of another type, and the adapters then report
    // no presets and no operator.
    auto* part = new BatchWindowPart(this, qobject_cast<HDROperatorDockWidget*>(m_pHDROperatorDock),
                                     dynamic_cast<HDRPresetsDockWidget*>(m_pPresets),
                                     [this] { return compressionValue(); });
    BatchHostPart& host = part->host();
    // The functions ask the main window at each call, so a later resize or a changed default
    // folder is seen without setting up anything again.
    host.height = [this] { return height(); };
    // The options window is tested per call, since it need not be installed when this runs. Any
    // number other than 0 and 1 means the results folder.
    host.folder = [this](int which) {
        if (!m_pOptionsWindow)
            return QString();
        return which == 0 ? m_pOptionsWindow->defaultImagePath()
                          : which == 1 ? m_pOptionsWindow->defaultSeriesPath() : m_pOptionsWindow->defaultResultPath();
    };
    HDRBatchWindow* window = part->window();
    host.rawDevelopment = [this, window] {
        // The RAW development window runs modally over the batch window; its end is its closing.
        if (m_pRawDevelopmentWindow)
            m_pRawDevelopmentWindow->exec();
        // exec() returns only when the RAW window has closed. The call is also made when there is
        // no RAW window, so the batch window is told of the end in either case.
        window->rawDevelopmentClosed();
    };
    host.pause = [this](bool paused) {
        if (paused) {
            // s_iPresetsPause counts the open pauses. The first one finds 0, stops the timer and
            // makes it 1; a nested one only raises it to 2. The count goes up even without a
            // timer, so every pause needs its matching resume.
            if (s_iPresetsPause == 0 && m_pPresetsRefreshTimer)
                m_pPresetsRefreshTimer->stop();
            ++s_iPresetsPause;
        } else {
            ResumePresetsTimer();
        }
    };
    // Unlike the functions above, these pointers are taken once. The docks and the action must
    // exist by now, as one that is null here stays absent for the batch window.
    host.info = m_pInfoDockWidget;
    host.infoAction = showInfoAct;
    host.postProcessing = qobject_cast<HDRPostProcessingDockWidget*>(m_pPostProcessingDockWidget);
    // Handed over last, when the host is completely filled in.
    installBatchWindow(part);
}
