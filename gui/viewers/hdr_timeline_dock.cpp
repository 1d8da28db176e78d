/*
 * Keeps a row of undo entries in step with the numbered folders temp0, temp1 and so on, where an
 * entry's position is also its folder number. buildEntry() appends to six parallel vectors and
 * removeEntryWidgets() erases from them, so one index fits them all; the slots search these
 * vectors for sender() to learn which entry was meant. m_iLastIndex is the highest folder number
 * and bounds both the measuring and the renaming. Disk changes come first in a removal, then the
 * widgets, then the undo level and the title. If a rename fails, the entries are read again from
 * disk.
 */
#include "gui/viewers/hdr_timeline_dock.h"

#include "engine/image/mp_view.h"
#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "gui/widgets/hdr_dialogs.h"
#include "gui/widgets/hdr_exposure_label.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/widget_host.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/CPixmapRequest.h"
#include "model/services/IMainWindowServices.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <QtEndian>

#include <algorithm>
#include <new>

namespace {

constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 120;
// Three 16-bit channels per pixel: 160 * 120 * 3 * 2 = 115200 bytes. rebuildFromFolders() accepts
// a stored thumbnail of exactly this size.
constexpr qint64 kThumbBytes = qint64(kThumbWidth) * kThumbHeight * 3 * 2;
constexpr int kProgressStep = 17;
constexpr double kBytesPerGB = 1024.0 * 1024.0 * 1024.0;

QString toolTipText(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

QString settingsFolderNoSlash() {
    QString folder = CApplicationSettings::settingsFolder();
    // pointFolder() adds its own slash, so any number of trailing ones is cut here to leave a
    // single separator in the joined path.
    while (folder.endsWith('/'))
        folder.chop(1);
    return folder;
}

// Bytes of every file below the folder; links are neither followed nor counted.
double walkFolderBytes(const QString& folder) {
    double sum = 0.0;
    // The iterator lists one level and the function calls itself for each subfolder. Hidden and
    // system entries are included, otherwise their bytes would be missing from the store size.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Has to come before the two tests below, because isDir() and isFile() look through a link
        // at its target. A link to a parent folder would otherwise be walked without end.
        if (info.isSymLink())
            continue;
        if (info.isDir())
            sum += walkFolderBytes(info.filePath());
        else if (info.isFile())
            sum += double(info.size());
    }
    return sum;
}

double driveFreeGB(const QString& path) {
    // The -1 start value stands for an unknown amount: updateTitle() then leaves the free space
    // out and pointsToDrop() asks for no removal.
    double total = -1.0, free = -1.0;
    MP_GetDiskSpace(QFile::encodeName(path).constData(), &total, &free);
    return free;
}

} // namespace

HDRTimelineDockWidget::HDRTimelineDockWidget(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : QDockWidget(title, parent, flags) {
    setAllowedAreas(Qt::BottomDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setContentsMargins(0, 0, 0, 0);
    setMinimumWidth(640);
    setFixedHeight(188);

    m_pScrollArea = new QScrollArea(this);
    m_pScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pScrollArea->horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    m_pScrollArea->setWidgetResizable(true);
    m_pContent = new QWidget(m_pScrollArea);
    m_pRow = new QHBoxLayout(m_pContent);
    m_pRow->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pScrollArea->setWidget(m_pContent);
    setWidget(m_pScrollArea);

    // Capacity only; the vectors start empty and may grow past 100 entries.
    m_labels.reserve(100);
    m_loadButtons.reserve(100);
    m_deleteButtons.reserve(100);
    m_boxes.reserve(100);
    m_hoverTexts.reserve(100);
    m_titles.reserve(100);

    connect(this, &QDockWidget::topLevelChanged, this, &HDRTimelineDockWidget::floatingChanged);
    QScrollBar* bar = m_pScrollArea->horizontalScrollBar();
    // The range changes after an entry has been laid out, which can be later than addUndoPoint().
    // Scrolling again at that moment keeps the new entry visible.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (m_bFollowNewest)
            scrollToNewest();
    });
    // actionTriggered comes from the user's handling of the bar and not from setValue(), so
    // scrollToNewest() does not switch the following off by itself.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_bFollowNewest = false; });

    m_iLastIndex = -1;
    m_sTitle = title;
    // With no entries yet this sets the bare title and measures nothing on disk.
    updateTitle();
    m_bLoading = false;
}

HDRTimelineDockWidget::~HDRTimelineDockWidget() = default;

void HDRTimelineDockWidget::closeEvent(QCloseEvent* event) {
    // Emitted before the base class handles the event, so directly connected receivers run while
    // the dock is still open.
    emit SigClosed();
    QDockWidget::closeEvent(event);
}

void HDRTimelineDockWidget::floatingChanged(bool floating) {
    if (!floating)
        return;
    const QSize child = IMainWindowServices::current()->defaultChildWindowSize();
    // Applies to undocking alone. The width follows the main window's default child size but does
    // not drop below the 640 minimum set in the constructor, and the height stays at the fixed
    // 188.
    resize(std::max(640, child.width()), 188);
}

QString HDRTimelineDockWidget::pointFolder(int index) {
    return settingsFolderNoSlash() + QStringLiteral("/temp%1").arg(index);
}

QString HDRTimelineDockWidget::hoverTextFor(int index, const QString& title) const {
    // The picture is named by a file URL, so that blanks and quotes in the settings folder's path survive.
    QString src = QString::fromLatin1(QUrl::fromLocalFile(pointFolder(index) + "/undo.jpg").toEncoded());
    // URL encoding leaves an apostrophe as it is, but the src attribute below is enclosed in
    // apostrophes and would end at the first one in the path.
    src.replace('\'', QStringLiteral("%27"));
    return "<H3>" + title.toHtmlEscaped() + "<br/>" + "</H3>" + "<img src = '" + src + "'" + ">";
}

void HDRTimelineDockWidget::setFolderBytesFunction(FolderBytesFunction f) { m_folderBytes = std::move(f); }
void HDRTimelineDockWidget::setFreeSpaceFunction(FreeSpaceFunction f) { m_freeSpace = std::move(f); }

double HDRTimelineDockWidget::undoSizeGB() const {
    // Starting at -1 makes the result slightly negative when there are no points or their folders
    // hold no bytes, so the callers' test for a size above 0 fails. Otherwise the one byte does
    // not show in a figure in GB.
    double bytes = -1.0;
    // Walks the folders up to m_iLastIndex and not the entries, so that index has to be up to date
    // before this is called. Each call reads the disk anew; nothing is cached.
    for (int i = 0; i <= m_iLastIndex; ++i) {
        const QString folder = pointFolder(i);
        bytes += m_folderBytes ? m_folderBytes(folder) : walkFolderBytes(folder);
    }
    return bytes / 1024.0 / (1024.0 * 1024.0);
}

double HDRTimelineDockWidget::freeSpaceGB() const {
    const QString path = settingsFolderNoSlash();
    return m_freeSpace ? m_freeSpace(path) : driveFreeGB(path);
}

// --- entries -------------------------------------------------------------------------------------------------

void HDRTimelineDockWidget::buildEntry(const quint16* thumbnail, int width, int height, int index,
                                       const QString& title) {
    // The box is the parent of the label and both buttons, so hiding or deleting it takes the
    // whole entry along.
    auto* box = new QGroupBox(title, m_pContent);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    m_pRow->addWidget(box);
    m_boxes.push_back(box);

    auto* label = new HDRExposureLabel(box);
    label->setFixedSize(kThumbWidth, kThumbHeight);
    QString hover;
    const qint64 pixels = qint64(width) * qint64(height);
    // The product is formed in 64 bits and capped at 2^28 pixels, which is 1 GiB of ARGB data. The
    // cap also keeps width * 4 below within the range of int.
    if (thumbnail && width > 0 && height > 0 && pixels <= qint64(1) << 28) {
        // Cleared first: a conversion the engine refuses (an abort pending) leaves a black picture.
        uint32_t* argb = new (std::nothrow) uint32_t[size_t(pixels)]();
        if (argb) {
            MP_RGB16ToARGBThreaded(width, height, thumbnail, argb);
            // QImage uses the buffer in place without copying it. The buffer may therefore be
            // freed only after the scaled pixmap has been made.
            QImage image(reinterpret_cast<const uchar*>(argb), width, height, width * 4, QImage::Format_ARGB32);
            CPixmapRequest request(&image);
            label->setPixmap(request.pixmap.scaled(label->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            label->m_iBorderWidth = 2;
            label->m_bKeepSelected = true;
            label->m_bLocked = true;
            hover = hoverTextFor(index, title);
            connect(label, &HDRExposureLabel::entered, this, &HDRTimelineDockWidget::labelEntered);
            connect(label, &HDRExposureLabel::left, this, &HDRTimelineDockWidget::labelLeft);
            delete[] argb;
        }
    }
    boxLayout->addWidget(label);
    // Pushed even when there is no picture, since all six vectors must keep the same length. An
    // empty hover text marks such an entry, and its label gets no hover connections.
    m_labels.push_back(label);
    m_hoverTexts.push_back(hover);
    m_titles.push_back(title);

    auto* buttons = new QVBoxLayout();
    auto* load = new QPushButton(box);
    load->setIcon(QIcon::fromTheme(QStringLiteral("TimelineLoad")));
    load->setToolTip(toolTipText(tr("tooltip Timeline-Punkt einladen")));
    load->setCheckable(false);
    load->setFixedSize(24, 24);
    auto* del = new QPushButton(box);
    del->setIcon(QIcon::fromTheme(QStringLiteral("TimelineDelete")));
    del->setToolTip(toolTipText(tr("tooltip Timeline-Punkt löschen")));
    del->setCheckable(false);
    del->setFixedSize(24, 24);
    buttons->addWidget(load, 0, Qt::AlignTop | Qt::AlignHCenter);
    buttons->addWidget(del, 0, Qt::AlignBottom | Qt::AlignHCenter);
    boxLayout->addLayout(buttons);
    connect(load, &QPushButton::clicked, this, &HDRTimelineDockWidget::loadButtonClicked);
    connect(del, &QPushButton::clicked, this, &HDRTimelineDockWidget::deleteButtonClicked);
    m_loadButtons.push_back(load);
    m_deleteButtons.push_back(del);
}

// Selects the new entry alone, then lets the row grow before it scrolls, because the bar's maximum
// is still the old one until the layout requests are handled. There are three passes, since
// handling one request can post another for the parent widget. A caller adding several entries can
// pass false for updateTitleNow to avoid measuring the store for each of them.
void HDRTimelineDockWidget::addUndoPoint(const quint16* thumbnail, int width, int height, int index,
                                         const QString& title, bool updateTitleNow) {
    buildEntry(thumbnail, width, height, index, title);
    HDRExposureLabel* added = m_labels.back();
    for (HDRExposureLabel* l : m_labels)
        l->setSelected(l == added);

    // Only the pending layout requests are handled here, never other events: a click waiting in the queue
    // must not delete or load an entry while this one is being added.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The new entry at the right end stays in view while the area settles its range, until the user scrolls.
    m_bFollowNewest = true;
    scrollToNewest();

    // Set before the title, because undoSizeGB() counts folders 0 to m_iLastIndex and would miss
    // the new one.
    m_iLastIndex = index;
    if (updateTitleNow)
        updateTitle();
}

void HDRTimelineDockWidget::scrollToNewest() {
    QScrollBar* bar = m_pScrollArea->horizontalScrollBar();
    bar->setValue(bar->maximum());
}

void HDRTimelineDockWidget::removeEntryWidgets(size_t i) {
    // Deleted later: the entry's own button may be the one whose click is being handled.
    m_labels[i]->deleteLater();
    m_loadButtons[i]->deleteLater();
    m_deleteButtons[i]->deleteLater();
    // The deletion waits for the event loop, so the box is hidden and taken out of the row now;
    // otherwise it would keep its place until then.
    m_boxes[i]->hide();
    m_pRow->removeWidget(m_boxes[i]);
    m_boxes[i]->deleteLater();
    // The same position goes from all six vectors. Leaving one out would pair the later entries
    // with the wrong button, text or title.
    m_labels.erase(m_labels.begin() + std::ptrdiff_t(i));
    m_loadButtons.erase(m_loadButtons.begin() + std::ptrdiff_t(i));
    m_deleteButtons.erase(m_deleteButtons.begin() + std::ptrdiff_t(i));
    m_boxes.erase(m_boxes.begin() + std::ptrdiff_t(i));
    m_hoverTexts.erase(m_hoverTexts.begin() + std::ptrdiff_t(i));
    m_titles.erase(m_titles.begin() + std::ptrdiff_t(i));
}

void HDRTimelineDockWidget::removeAllEntries() {
    // Works from the back, so no remaining entry has to be moved up in the vectors.
    while (!m_boxes.empty())
        removeEntryWidgets(m_boxes.size() - 1);
}

void HDRTimelineDockWidget::clear() {
    // loadButtonClicked() sets the flag before it starts a load, so a clear() during that load
    // keeps the row and the next one empties it. The folders on disk are not touched here.
    if (!m_bLoading) {
        removeAllEntries();
        m_iLastIndex = -1;
    }
    m_bLoading = false;
    updateTitle();
}

void HDRTimelineDockWidget::deselectAll() {
    for (HDRExposureLabel* l : m_labels)
        l->setSelected(false);
}

void HDRTimelineDockWidget::updateTitle() {
    QString title = m_sTitle;
    const int n = entryCount();
    if (n > 0) {
        title += QStringLiteral(" - %1 ").arg(n) + (n == 1 ? tr("Undo-Eintrag") : tr("Undo-Einträge"));
        const double size = undoSizeGB();
        if (size > 0.0)
            title += QString::asprintf(" - %.2f GB ", size);
        // Zero is shown here, unlike for the store size: a full drive is a real value, and only a
        // negative one means unknown.
        const double free = freeSpaceGB();
        if (free >= 0.0)
            title += QString::asprintf("(%.2f GB ", free) + tr("verfügbar") + ")";
    }
    setWindowTitle(title);
}

// --- pruning -------------------------------------------------------------------------------------------------

int HDRTimelineDockWidget::pointsToDrop(int maxCount, double minFreeGB) {
    const double S = undoSizeGB();
    const double F = freeSpaceGB();
    const int L = m_iLastIndex;
    // Gives -1 unless both sizes could be measured, a limit is broken and at least two points
    // exist. Written as a negated whole, it also rejects values that are not numbers.
    if (!(S > 0.0 && F > 0.0 && (minFreeGB > F || L >= maxCount) && L >= 1))
        return -1;
    // L is an index, so L + 1 points exist. With L = 12 and maxCount = 10 there are 13 points and
    // 12 - 10 + 1 = 3 must go.
    const int byCount = L >= maxCount ? L - maxCount + 1 : 0;
    int bySpace = 0;
    if (minFreeGB > F) {
        // Assumes points of equal size. With S = 5.5 GB in 11 points each counts 0.5 GB; if 1.8 GB
        // are lacking, n is 3.6 and is cut to 3.
        const double perPoint = S / double(L + 1);
        const double n = (minFreeGB - F) / perPoint;
        // Compared as a double before the conversion, because a tiny perPoint can make n too large
        // for an int.
        bySpace = n >= double(L + 1) ? L + 1 : int(n);
    }
    return std::max(byCount, bySpace);
}

void HDRTimelineDockWidget::dropOldest(int maxCount, double minFreeGB, int expected) {
    if (expected <= 0)
        return;
    int removed = 0;
    for (;;) {
        // Measured again in each round, since the real sizes of the points differ from the average
        // behind the expected count. That count serves the progress bar and does not limit the
        // removals.
        const double S = undoSizeGB();
        const double F = freeSpaceGB();
        if (!(S > 0.0 && F > 0.0 && (minFreeGB > F || m_iLastIndex >= maxCount) && m_iLastIndex >= 1))
            break;
        const int before = m_iLastIndex;
        // The oldest point is number 0 each time, because the removal renumbers the rest down by
        // one.
        removeUndoPoint(0);
        // A removal that took nothing away would repeat for ever.
        if (m_iLastIndex >= before)
            break;
        ++removed;
        // More removals than expected never show more than the whole bar.
        HDRProgressThread::progress(kProgressStep, std::min(1.0f, float(removed) / float(expected)));
    }
    // Fills the bar even when the loop ended after fewer removals than expected.
    HDRProgressThread::progress(kProgressStep, 1.0f);
}

// --- removal and renumbering ---------------------------------------------------------------------------------

void HDRTimelineDockWidget::removeUndoPoint(int index) {
    if (index < 0 || index >= entryCount())
        return;
    IMainWindowServices* services = IMainWindowServices::current();
    // The folder must be gone before the renaming starts, because its name is the first target.
    // Removing 1 of temp0 to temp3 deletes temp1, then moves temp2 to temp1 and temp3 to temp2; in
    // rising order each target has just been freed.
    services->removeDir(pointFolder(index));
    for (int i = index; i < m_iLastIndex; ++i) {
        const QString from = pointFolder(i + 1), to = pointFolder(i);
        if (!QDir().rename(from, to)) {
            MP_Console("Undo folder %s could not be renamed to %s\r\n", QFile::encodeName(from).constData(),
                       QFile::encodeName(to).constData());
            // Some folders may already be renumbered at this point, so the entries no longer match
            // them. The rebuild also sets the last index, the undo level and the title, hence the
            // return before the steps below.
            rebuildFromFolders();
            return;
        }
    }
    removeEntryWidgets(size_t(index));
    // The later entries now belong to the renumbered folders.
    for (size_t i = size_t(index); i < m_hoverTexts.size(); ++i)
        if (!m_hoverTexts[i].isEmpty())
            m_hoverTexts[i] = hoverTextFor(int(i), m_titles[i]);
    // The undo level is lowered together with m_iLastIndex, as the folder numbers above the
    // removed one have all moved down.
    services->setUndoLevel(services->undoLevel() - 1);
    --m_iLastIndex;
    updateTitle();
}

void HDRTimelineDockWidget::rebuildFromFolders() {
    removeAllEntries();
    // One buffer serves all folders; buildEntry() turns its content into a pixmap before the next
    // one is read. Its 57600 values match kThumbBytes.
    std::vector<quint16> thumb(size_t(kThumbBytes / 2));
    int k = 0;
    for (; QFileInfo(pointFolder(k)).isDir(); ++k) {
        const QString folder = pointFolder(k);
        bool have = false;
        QFile file(folder + "/undo.dat");
        // A missing file, a wrong size or a short read leaves have at false, and the folder still
        // gets an entry, just without a picture.
        if (file.size() == kThumbBytes && file.open(QIODevice::ReadOnly)) {
            have = file.read(reinterpret_cast<char*>(thumb.data()), kThumbBytes) == kThumbBytes;
            for (quint16& v : thumb)
                v = qFromLittleEndian(v);
        }
        const QString title =
            QSettings(folder + "/datetime.ini", QSettings::IniFormat).value(QStringLiteral("datetime")).toString();
        buildEntry(have ? thumb.data() : nullptr, kThumbWidth, kThumbHeight, k, title);
    }
    // k is now the number of folders found, so the last index is one less, or -1 when temp0 does
    // not exist.
    m_iLastIndex = k - 1;
    IMainWindowServices::current()->setUndoLevel(m_iLastIndex);
    updateTitle();
}

// --- slots ---------------------------------------------------------------------------------------------------

void HDRTimelineDockWidget::labelEntered() {
    const auto it = std::find(m_labels.begin(), m_labels.end(), sender());
    if (it == m_labels.end())
        return;
    const QString& text = m_hoverTexts[size_t(it - m_labels.begin())];
    if (text.isEmpty())
        return;
    const QSize child = IMainWindowServices::current()->defaultChildWindowSize();
    const std::optional<QRect> g = WidgetHost::centringGeometry();
    const QRect main = g ? *g : QRect();
    // Centres the tool tip over the main window, allowing 20 by 30 pixels more than the child
    // size. With a window of 1920 x 1080 at the origin and a child size of 800 x 600 this gives x
    // = 960 - 410 = 550 and y = 540 - 315 = 225.
    const int x = main.left() + main.width() / 2 - (child.width() + 20) / 2;
    const int y = main.top() + main.height() / 2 - (child.height() + 30) / 2;
    QToolTip::showText(QPoint(x, y), text);
}

void HDRTimelineDockWidget::labelLeft() {}

void HDRTimelineDockWidget::loadButtonClicked() {
    QObject* button = sender();
    IMainWindowServices* services = IMainWindowServices::current();
    if (services->changeCounter() > 3)
        services->saveUndoLevel();
    // Searched after the save above, so the index fits the entries as they stand then. The pointer
    // is merely compared, not followed.
    const auto it = std::find(m_loadButtons.begin(), m_loadButtons.end(), button);
    if (it == m_loadButtons.end())
        return;
    const int i = int(it - m_loadButtons.begin());
    // Must be set before loadUndoLevel(), so that a clear() during the load spares the entries.
    m_bLoading = true;
    services->loadUndoLevel(i);
    deselectAll();
    // Checked again, because the load may have left fewer entries than before.
    if (i < entryCount())
        m_labels[size_t(i)]->setSelected(true);
}

void HDRTimelineDockWidget::deleteButtonClicked() {
    // The open question runs its own event loop, in which the button can be deleted. QPointer
    // turns null in that case, while a plain pointer would dangle.
    QPointer<QObject> button = sender();
    if (std::find(m_deleteButtons.begin(), m_deleteButtons.end(), button.data()) == m_deleteButtons.end())
        return;
    HDRMessageBox box(this, QMessageBox::Question, tr("Löschen eines Undo-Punktes"),
                      tr("Soll dieser Undo-Punkt wirklich gelöscht werden?"), tr("Ja"), tr("Nein"));
    box.setStyleSheet(QStringLiteral("QPushButton{min-width:50px; min-height: 20px}"));
    box.exec();
    if (!box.isAccepted() || !button)
        return;
    // The entries may have changed while the question was open: look the button up again.
    const auto it = std::find(m_deleteButtons.begin(), m_deleteButtons.end(), button.data());
    if (it != m_deleteButtons.end())
        removeUndoPoint(int(it - m_deleteButtons.begin()));
}
