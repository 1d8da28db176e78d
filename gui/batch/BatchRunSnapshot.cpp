/*
 * Copies shared dock and main window settings into a snapshot, then stands in for the providers of
 * both while a batch runs. BatchRunServices makes itself the current provider in install() and
 * puts the former ones back in uninstall(). In between, each call is sorted by the thread it
 * arrives on: the interface thread reaches the former provider, while other threads read the
 * snapshot or get a fixed neutral value, and their actions are dropped. The snapshot is held as
 * const, so this class can't alter it while workers read it.
 */
#include "gui/batch/BatchRunSnapshot.h"

#include <QCoreApplication>
#include <QThread>

#include <cstring>

namespace {
IMainWindowServices g_noServices; // what answers when no main window was installed
} // namespace

int BatchRunSnapshot::tickedCount() const {
    int n = 0;
    for (const BatchRunItem& item : items)
        n += item.ticked ? 1 : 0;
    return n;
}

// With no dock installed, the dock fields and dockInstalled keep the values they had; the main
// window values are read either way. The compression, kernelName and parameters that the services
// also hand out are not filled here, so whoever builds the snapshot has to set them.
void BatchRunSnapshot::takeSharedSettings() {
    if (const IPostProcessingDockSettings* dock = IPostProcessingDockSettings::current()) {
        dockInstalled = true;
        greyColor = dock->greyColor();
        greySaturation = dock->greySaturation();
        filmType = dock->filmType();
        filmIntensity = dock->filmIntensity();
        filmGrain = dock->filmGrain();
        filmTable.clear();
        const int rows = dock->filmTableRows();
        for (int r = 0; r < rows; ++r) {
            // The row gets its full length first because the dock writes straight into its
            // storage.
            QVector<float> row(IPostProcessingDockSettings::kFilmRowSize, 0.0f);
            // Stops at the first refused row instead of skipping it, so table indexes stay equal
            // to dock rows: if the dock reports 5 rows and refuses row 2, the table holds rows 0
            // and 1 and workers see a count of 2.
            if (!dock->filmTableRow(r, row.data()))
                break;
            filmTable.append(row);
        }
    }
    const IMainWindowServices* services = IMainWindowServices::current();
    postProcessingDockVisible = services->isPostProcessingDockVisible();
    exposureDockVisible = services->isExposureDockVisible();
    previewArea = services->previewAreaSize();
}

// The snapshot must not be null, since worker calls dereference it unchecked; shared ownership
// keeps it alive as long as this object.
BatchRunServices::BatchRunServices(std::shared_ptr<const BatchRunSnapshot> snapshot)
    : m_snapshot(std::move(snapshot)) {}

// Without this, both interfaces would go on pointing at a destroyed object. After an explicit
// uninstall() it does nothing.
BatchRunServices::~BatchRunServices() { uninstall(); }

// With no application object, every thread counts as the interface thread and the snapshot is
// bypassed wherever a live source exists.
bool BatchRunServices::onInterfaceThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// A second install would record this object as its own predecessor, and forwarded calls would then
// recurse without end; the flag prevents that.
void BatchRunServices::install() {
    if (m_installed)
        return;
    m_services = IMainWindowServices::install(this);
    m_dock = IPostProcessingDockSettings::install(this);
    m_installed = true;
}

// Restores what install() found, whatever is current now, so nested instances must be removed in
// reverse order. If A and then B are installed and A goes first, B's later removal brings A back
// as the current provider.
void BatchRunServices::uninstall() {
    if (!m_installed)
        return;
    IMainWindowServices::install(m_services);
    IPostProcessingDockSettings::install(m_dock);
    m_installed = false;
}

// Calls from the interface thread go on to what was installed before; the rest answer from the snapshot.
#define BATCH_SERVICES (m_services ? m_services : &g_noServices)
// Evaluated anew on each call, so one object serves both kinds of thread at the same time.
#define ON_UI onInterfaceThread()

// --- the post-processing dock's shared settings --------------------------------------------------------------

float BatchRunServices::greyColor() const {
    // The condition groups as (ON_UI && m_dock), so the interface thread also falls back to the
    // snapshot when no dock was installed before. The other single-value dock getters follow the
    // same rule.
    return ON_UI && m_dock ? m_dock->greyColor() : m_snapshot->greyColor;
}
float BatchRunServices::greySaturation() const {
    return ON_UI && m_dock ? m_dock->greySaturation() : m_snapshot->greySaturation;
}
int BatchRunServices::filmType() const { return ON_UI && m_dock ? m_dock->filmType() : m_snapshot->filmType; }
float BatchRunServices::filmIntensity() const {
    return ON_UI && m_dock ? m_dock->filmIntensity() : m_snapshot->filmIntensity;
}
float BatchRunServices::filmGrain() const { return ON_UI && m_dock ? m_dock->filmGrain() : m_snapshot->filmGrain; }
int BatchRunServices::filmTableRows() const {
    // Unlike the single values, the film table has no snapshot fallback here: without a dock the
    // interface thread sees 0 rows, even if the snapshot holds some.
    if (ON_UI)
        return m_dock ? m_dock->filmTableRows() : 0;
    return m_snapshot->filmTable.size();
}
bool BatchRunServices::filmTableRow(int row, float values[kFilmRowSize]) const {
    if (ON_UI)
        return m_dock && m_dock->filmTableRow(row, values);
    if (row < 0 || row >= m_snapshot->filmTable.size())
        return false;
    // The copy has a fixed size, so each snapshot row must hold at least kFilmRowSize floats, as
    // takeSharedSettings() ensures.
    std::memcpy(values, m_snapshot->filmTable[row].constData(), sizeof(float) * kFilmRowSize);
    return true;
}

// --- the main window's services --------------------------------------------------------------------------

void BatchRunServices::markProjectModified() {
    // A worker's call is dropped, not queued for the interface thread; the other actions below
    // work the same way.
    if (ON_UI)
        BATCH_SERVICES->markProjectModified();
}
void BatchRunServices::refreshCompareDock() {
    if (ON_UI)
        BATCH_SERVICES->refreshCompareDock();
}
bool BatchRunServices::isPostProcessingDockVisible() const {
    return ON_UI ? BATCH_SERVICES->isPostProcessingDockVisible() : m_snapshot->postProcessingDockVisible;
}
bool BatchRunServices::isExposureDockVisible() const {
    return ON_UI ? BATCH_SERVICES->isExposureDockVisible() : m_snapshot->exposureDockVisible;
}
QSize BatchRunServices::previewAreaSize() const {
    // Workers keep the size taken with the snapshot, even if the window is resized during the run.
    return ON_UI ? BATCH_SERVICES->previewAreaSize() : m_snapshot->previewArea;
}
// Workers get null and must check for it.
HDRStatistic* BatchRunServices::statistic() const { return ON_UI ? BATCH_SERVICES->statistic() : nullptr; }
float BatchRunServices::compressionValue() const {
    return ON_UI ? BATCH_SERVICES->compressionValue() : m_snapshot->compression;
}
void BatchRunServices::setResultReady(bool ready) {
    if (ON_UI)
        BATCH_SERVICES->setResultReady(ready);
}
void BatchRunServices::setRefreshSuppressed(bool suppressed) {
    if (ON_UI)
        BATCH_SERVICES->setRefreshSuppressed(suppressed);
}
bool BatchRunServices::showCriticalError(const QString& title, const QString& text) {
    // For a worker nothing is forwarded and false comes back at once, so it never waits here for
    // an answer.
    return ON_UI ? BATCH_SERVICES->showCriticalError(title, text) : false;
}
bool BatchRunServices::greyPreview() const { return ON_UI ? BATCH_SERVICES->greyPreview() : false; }
void BatchRunServices::setGreyPreview(bool on) {
    if (ON_UI)
        BATCH_SERVICES->setGreyPreview(on);
}
// Workers can't count with this pair: setChangeCounter(changeCounter() + 1) reads 0, computes 1
// and then discards it.
int BatchRunServices::changeCounter() const { return ON_UI ? BATCH_SERVICES->changeCounter() : 0; }
void BatchRunServices::setChangeCounter(int count) {
    if (ON_UI)
        BATCH_SERVICES->setChangeCounter(count);
}
QSize BatchRunServices::defaultChildWindowSize() const {
    // QSize(0, 0) counts as valid in Qt, unlike a default QSize with sides of -1, so callers
    // should test isEmpty().
    return ON_UI ? BATCH_SERVICES->defaultChildWindowSize() : QSize(0, 0);
}
int BatchRunServices::undoLevel() const { return ON_UI ? BATCH_SERVICES->undoLevel() : -1; }
void BatchRunServices::setUndoLevel(int level) {
    if (ON_UI)
        BATCH_SERVICES->setUndoLevel(level);
}
void BatchRunServices::saveUndoLevel() {
    if (ON_UI)
        BATCH_SERVICES->saveUndoLevel();
}
void BatchRunServices::loadUndoLevel(int n) {
    if (ON_UI)
        BATCH_SERVICES->loadUndoLevel(n);
}
bool BatchRunServices::removeDir(const QString& path) { return ON_UI ? BATCH_SERVICES->removeDir(path) : false; }
CExposureSeries* BatchRunServices::series() const { return ON_UI ? BATCH_SERVICES->series() : nullptr; }
// On a worker the passed series is neither stored nor deleted here, so it stays with the caller.
void BatchRunServices::replaceSeries(CExposureSeries* series) {
    if (ON_UI)
        BATCH_SERVICES->replaceSeries(series);
}
void BatchRunServices::updateWindowTitle() {
    if (ON_UI)
        BATCH_SERVICES->updateWindowTitle();
}
bool BatchRunServices::newProject() { return ON_UI ? BATCH_SERVICES->newProject() : false; }
void BatchRunServices::showLoadedSeries(bool loaded, bool postProcessing, bool fromList) {
    if (ON_UI)
        BATCH_SERVICES->showLoadedSeries(loaded, postProcessing, fromList);
}
int BatchRunServices::progressDelay() const { return ON_UI ? BATCH_SERVICES->progressDelay() : 0; }
QString BatchRunServices::currentKernelName() const {
    return ON_UI ? BATCH_SERVICES->currentKernelName() : m_snapshot->kernelName;
}
void BatchRunServices::currentOperatorParameters(float (*block)[256]) const {
    if (ON_UI) {
        BATCH_SERVICES->currentOperatorParameters(block);
        return;
    }
    // Copies the snapshot's whole block, so the caller's array needs room for that many bytes.
    std::memcpy(block, m_snapshot->parameters, sizeof(m_snapshot->parameters));
}
const quint16* BatchRunServices::currentSeriesBuffer(int* width, int* height) const {
    if (ON_UI)
        return BATCH_SERVICES->currentSeriesBuffer(width, height);
    *width = 0;
    *height = 0;
    // The null buffer comes with a size of 0 x 0, so a loop over its pixels does nothing; both
    // size pointers must be valid.
    return nullptr;
}
void BatchRunServices::saveDepthMap() {
    if (ON_UI)
        BATCH_SERVICES->saveDepthMap();
}
bool BatchRunServices::previewModeButtonVisible() const {
    return ON_UI ? BATCH_SERVICES->previewModeButtonVisible() : false;
}
QString BatchRunServices::defaultPath(int i) const { return ON_UI ? BATCH_SERVICES->defaultPath(i) : QString(); }
int BatchRunServices::maxUndoLevels() const {
    // Workers ask the default services object rather than get a literal, so they see the same
    // limit as the interface thread does when no main window is installed.
    return ON_UI ? BATCH_SERVICES->maxUndoLevels() : g_noServices.maxUndoLevels();
}
double BatchRunServices::undoSafetyMemory() const { return ON_UI ? BATCH_SERVICES->undoSafetyMemory() : 0.0; }
void BatchRunServices::addUndoPoint(const quint16* thumbnail, int width, int height, int index, const QString& title,
                                    bool updateTitleNow) {
    if (ON_UI)
        BATCH_SERVICES->addUndoPoint(thumbnail, width, height, index, title, updateTitleNow);
}
void BatchRunServices::removeUndoPoint(int index) {
    if (ON_UI)
        BATCH_SERVICES->removeUndoPoint(index);
}
void BatchRunServices::clearUndoPoints() {
    if (ON_UI)
        BATCH_SERVICES->clearUndoPoints();
}
void BatchRunServices::updateUndoTitle() {
    if (ON_UI)
        BATCH_SERVICES->updateUndoTitle();
}
int BatchRunServices::pointsToDrop(int maxCount, double minFreeGB) {
    // Workers get -1 here and dropOldest() ignores them, so running the two in sequence changes no
    // undo points.
    return ON_UI ? BATCH_SERVICES->pointsToDrop(maxCount, minFreeGB) : -1;
}
void BatchRunServices::dropOldest(int maxCount, double minFreeGB, int expected) {
    if (ON_UI)
        BATCH_SERVICES->dropOldest(maxCount, minFreeGB, expected);
}
void BatchRunServices::setLoading(bool loading) {
    if (ON_UI)
        BATCH_SERVICES->setLoading(loading);
}
int BatchRunServices::lastUndoIndex() const { return ON_UI ? BATCH_SERVICES->lastUndoIndex() : -1; }
// A worker's value is lost: lastUndoIndex() still returns -1 to it afterwards, so the pair can't
// carry an index between worker calls.
void BatchRunServices::setLastUndoIndex(int index) {
    if (ON_UI)
        BATCH_SERVICES->setLastUndoIndex(index);
}
