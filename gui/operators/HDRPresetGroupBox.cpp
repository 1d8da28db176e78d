/*
 * Implements a preset tile and the file helpers that go with it. setFilePath loads a preset into
 * the tile's stack and puts the buttons in their starting state; renderPreview runs that stack
 * over the current series and shows the thumbnail. Enabled reset and save buttons are the tile's
 * record of unsaved changes, cleared by a load or a successful save. Rename and save write the
 * file here, while copy, delete and move only emit signals for a receiver to act on. When a write
 * fails, presetSaveProblem finds the cause, if need be by a trial write.
 */
#include "gui/operators/HDRPresetGroupBox.h"

#include "gui/widgets/dialog_seam.h"
#include "gui/widgets/hdr_exposure_label.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/HDRStatistic.h"
#include "model/services/IMainWindowServices.h"
#include "model/services/StagedFile.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/ImageWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kDialogStyle = "QPushButton{min-width:50px; min-height: 20px}";

QString tooltipForm(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

} // namespace

void countPresetUse(const char* key) {
    if (HDRStatistic* statistic = IMainWindowServices::current()->statistic())
        statistic->add(QString::fromLatin1(key), 1);
}

void reportPresetNotSaved(QWidget* parent, const QString& title, const CPostProcessing& stack, const QString& path) {
    IDialogSeam::Question q;
    q.icon = QMessageBox::Critical;
    q.title = title;
    q.text = HDRPresetGroupBox::tr("Die Voreinstellung konnte nicht gespeichert werden: %1.")
                 .arg(presetSaveProblem(stack, path));
    q.rejectText = HDRPresetGroupBox::tr("OK");
    IDialogSeam::current()->ask(parent, q);
}

// The operator bound is checked first because a trial write cannot reveal it: the disk may accept
// a file while the stack itself is refused.
QString presetSaveProblem(const CPostProcessing& stack, const QString& path) {
    if (stack.isBeyondOperatorBound())
        return HDRPresetGroupBox::tr("%1 Operatoren sind mehr, als eine Voreinstellung haben darf (höchstens %2)")
            .arg(stack.m_operators.size())
            .arg(CPostProcessing::kMaxPresetOperators);
    return presetWriteProblem(path);
}

// On failure problem is written through without a check, so it must not be null; on success it is
// left untouched. unlink() does not follow links, so a link under this name is itself what goes.
bool removePresetFile(const QString& path, QString* problem) {
    const QFileInfo target(path);
    if (::unlink(QFile::encodeName(target.absoluteFilePath()).constData()) == 0 || errno == ENOENT)
        return true;
    // Kept at once, since the calls below may change errno.
    const int error = errno;
    const QString folder = QDir::toNativeSeparators(target.absolutePath());
    switch (error) {
    case EISDIR:
    case EROFS:
        *problem = writeProblemText(error, target.absoluteFilePath());
        break;
    // Removing a name takes write permission on the folder, not on the file, so the text names the
    // folder.
    case EACCES:
    case EPERM:
        *problem = HDRPresetGroupBox::tr("im Ordner „%1“ darf nichts gelöscht werden").arg(folder);
        break;
    case EBUSY:
        *problem = HDRPresetGroupBox::tr("die Datei wird vom System verwendet");
        break;
    default:
        *problem = QString::fromLocal8Bit(std::strerror(error));
        break;
    }
    return false;
}

QString presetWriteProblem(const QString& path) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return writeProblemText(ENOENT, target.absoluteFilePath());
    // stat() above follows links, so a link to a folder will do as the parent. lstat() does not,
    // so only a real folder under the target's name counts as being in the way.
    if (::lstat(QFile::encodeName(target.absoluteFilePath()).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return writeProblemText(EISDIR, target.absoluteFilePath());

    // What the system answers to a new file of a preset's size there.
    int error = 0;
    QString trial;
    const int fd = createStagingFile(target.absoluteFilePath(), &trial);
    if (fd < 0) {
        error = errno;
    } else {
        const QByteArray block(16 * 1024, '\n');
        qint64 written = 0;
        // write() may take less than it is offered: after 4096 of the 16384 bytes, the next call
        // offers the remaining 12288. An interrupted call is repeated, and a return of 0 counts as
        // a full disk, so the loop cannot go round forever without progress.
        while (written < block.size() && error == 0) {
            const ssize_t n = ::write(fd, block.constData() + written, size_t(block.size() - written));
            if (n > 0)
                written += n;
            else if (n == 0)
                error = ENOSPC;
            else if (errno != EINTR)
                error = errno;
        }
        // Some file systems report a lack of space only when the data is flushed. errno is read
        // here before close() and unlink() can change it.
        if (error == 0 && ::fsync(fd) != 0)
            error = errno;
        ::close(fd);
        ::unlink(QFile::encodeName(trial).constData());
    }
    // The same words as a picture save that fails.
    return writeProblemText(error, target.absoluteFilePath());
}

HDRPresetGroupBox::HDRPresetGroupBox(QWidget* parent) : QGroupBox(parent) {
    m_pStack = new CPostProcessing;

    auto* row = new QHBoxLayout(this);
    row->setSizeConstraint(QLayout::SetFixedSize);

    m_pPreviewLabel = new HDRExposureLabel(this);
    row->addWidget(m_pPreviewLabel);
    m_pPreviewLabel->setFixedSize(210, 160);
    m_pPreviewLabel->m_bKeepSelected = true;
    m_pPreviewLabel->m_iBorderWidth = 3;
    // The slot without arguments and the signal with a tile share the name labelClicked; the empty
    // qOverload picks the slot, which emits the signal with this tile.
    connect(m_pPreviewLabel, &HDRExposureLabel::clicked, this, qOverload<>(&HDRPresetGroupBox::labelClicked));

    auto* column = new QVBoxLayout;
    column->setAlignment(Qt::AlignTop);
    column->setSpacing(3);
    row->addLayout(column);

    // QT_TR_NOOP only marks the text for the translation files; makeButton translates it with tr()
    // when the button is built.
    m_pCopyButton = makeButton("PresetCopy", QT_TR_NOOP("Duplizieren"));
    connect(m_pCopyButton, &QPushButton::clicked, this, &HDRPresetGroupBox::copyClicked);
    m_pResetButton = makeButton("PresetToDefault", QT_TR_NOOP("Zurücksetzen"));
    connect(m_pResetButton, &QPushButton::clicked, this, &HDRPresetGroupBox::reloadButtonClicked);
    m_pSaveButton = makeButton("PresetSave", QT_TR_NOOP("Einstellungen speichern"));
    connect(m_pSaveButton, &QPushButton::clicked, this, &HDRPresetGroupBox::saveClicked);
    m_pRenameButton = makeButton("PresetEdit", QT_TR_NOOP("Umbenennen"));
    connect(m_pRenameButton, &QPushButton::clicked, this, &HDRPresetGroupBox::renameClicked);
    m_pDeleteButton = makeButton("PresetDelete", QT_TR_NOOP("Löschen"));
    connect(m_pDeleteButton, &QPushButton::clicked, this, &HDRPresetGroupBox::deleteClicked);
    for (QPushButton* b : {m_pCopyButton, m_pResetButton, m_pSaveButton, m_pRenameButton, m_pDeleteButton})
        column->addWidget(b);
    auto* spacer = new QLabel(this);
    spacer->setFixedSize(8, 13);
    column->addWidget(spacer);
    m_pUpButton = makeButton("PresetUp", QT_TR_NOOP("Nach oben schieben"));
    connect(m_pUpButton, &QPushButton::clicked, this, &HDRPresetGroupBox::moveUpClicked);
    m_pDownButton = makeButton("PresetDown", QT_TR_NOOP("Nach unten schieben"));
    connect(m_pDownButton, &QPushButton::clicked, this, &HDRPresetGroupBox::moveDownClicked);
    column->addWidget(m_pUpButton);
    column->addWidget(m_pDownButton);

    adjustSize();
}

// The tile owns the stack, so a pointer taken from stack() ends with the tile.
HDRPresetGroupBox::~HDRPresetGroupBox() {
    delete m_pStack;
    m_pStack = nullptr;
}

QPushButton* HDRPresetGroupBox::makeButton(const char* icon, const char* tooltip) {
    auto* button = new QPushButton(this);
    button->setIcon(QIcon::fromTheme(QString::fromLatin1(icon), QIcon()));
    button->setMaximumSize(18, 18);
    button->setToolTip(tooltipForm(tr(tooltip)));
    return button;
}

// A path containing "_vu_" marks a user preset; for other paths rename, save and delete are
// hidden, while copy and reset are left in place. Because buttons can become visible again here, a
// preview-only tile needs hideButtons() after each call. The move buttons end up hidden, so the
// caller has to show them where they are wanted.
void HDRPresetGroupBox::setFilePath(const QString& path) {
    bUserPreset = path.contains(QLatin1String("_vu_"));
    m_pRenameButton->setVisible(bUserPreset);
    m_pResetButton->setEnabled(false);
    m_pSaveButton->setEnabled(false);
    m_pSaveButton->setVisible(bUserPreset);
    m_pDeleteButton->setVisible(bUserPreset);
    m_pUpButton->hide();
    m_pDownButton->hide();
    m_pStack->setFileName(path);
    m_pStack->load();
    setTitle(m_pStack->fullDisplayName());
}

void HDRPresetGroupBox::setHighlighted(bool on) { m_pPreviewLabel->setSelected(on); }

bool HDRPresetGroupBox::isHighlighted() const { return m_pPreviewLabel->m_bSelected; }

void HDRPresetGroupBox::clearPreview() { m_pPreviewLabel->setPixmap(QPixmap()); }

// The buffer belongs to the class CPostProcessing, not to this tile's stack, so this must run
// before another tile renders into it.
void HDRPresetGroupBox::updatePreview() { m_pPreviewLabel->setPixmap(CPostProcessing::bufferPixmap(false, true)); }

QSize HDRPresetGroupBox::previewLabelSize() const { return m_pPreviewLabel->size(); }

// Needs a series with a preview image and positive preview sizes; otherwise it returns without
// touching the label. The order is fixed: the buffer is allocated for the label's size, Process
// fills it, and updatePreview copies it to the label.
void HDRPresetGroupBox::renderPreview() {
    CExposureSeries* series = IMainWindowServices::current()->series();
    if (!series || !series->m_pPreviewImage || series->m_iPreviewWidth <= 0 || series->m_iPreviewHeight <= 0)
        return;
    m_pStack->setExposureSeries(series);
    // A buffer that cannot be had was already reported; the tile stays empty.
    if (!CPostProcessing::allocateBuffer(series->m_pPreviewImage, series->m_iPreviewWidth, series->m_iPreviewHeight,
                                         m_pPreviewLabel->width(), m_pPreviewLabel->height(), true))
        return;
    m_pStack->Process(series->m_iWidth, series->m_iHeight, true);
    updatePreview();
}

void HDRPresetGroupBox::setResetEnabled(bool on) { m_pResetButton->setEnabled(on); }

void HDRPresetGroupBox::enablePresetButtons() {
    m_pResetButton->setEnabled(true);
    m_pSaveButton->setEnabled(true);
}

// There is no separate flag, so code that enables or disables the reset button for another reason
// changes this answer.
bool HDRPresetGroupBox::isModified() const { return m_pResetButton->isEnabled(); }

void HDRPresetGroupBox::setMoveButtonsEnabled(bool up, bool down) {
    m_pUpButton->setEnabled(up);
    m_pDownButton->setEnabled(down);
}

void HDRPresetGroupBox::hideButtons() {
    for (QPushButton* b : {m_pRenameButton, m_pResetButton, m_pSaveButton, m_pCopyButton, m_pDeleteButton, m_pUpButton,
                           m_pDownButton})
        b->hide();
    m_pPreviewLabel->updateStyle(false);
}

void HDRPresetGroupBox::labelClicked() { emit labelClicked(this); }

bool HDRPresetGroupBox::saveStack(const QString& title) {
    if (m_pStack->save())
        return true;
    reportPresetNotSaved(this, title, *m_pStack, m_pStack->fileName());
    return false;
}

void HDRPresetGroupBox::renameClicked() {
    const std::optional<QString> name = IDialogSeam::current()->getText(
        this, tr("Voreinstellung umbenennen"), tr("Vergeben sie einen neuen Namen:"), m_pStack->displayName(),
        tr("OK"), tr("Abbrechen"), QString::fromLatin1(kDialogStyle));
    if (!name)
        return;
    countPresetUse("m_iPresetRenamed");
    const QString previous = m_pStack->m_name;
    m_pStack->setName(*name);
    if (!saveStack(tr("Voreinstellung umbenennen"))) {
        // The file keeps the old name; so does the tile.
        m_pStack->setName(previous);
        return;
    }
    setTitle(m_pStack->fullDisplayName());
    // The save wrote the whole stack, not just the name, so other pending edits are now in the
    // file too and nothing is left to reset or save.
    m_pResetButton->setEnabled(false);
    m_pSaveButton->setEnabled(false);
}

void HDRPresetGroupBox::saveClicked() {
    if (!saveStack(tr("Voreinstellung speichern")))
        return;
    m_pResetButton->setEnabled(false);
    m_pSaveButton->setEnabled(false);
}

// Gives the button's click the arguments reloadClicked needs: recalculate, and ask first.
void HDRPresetGroupBox::reloadButtonClicked() { reloadClicked(true, true); }

void HDRPresetGroupBox::reloadClicked(bool refresh, bool ask) {
    if (ask) {
        IDialogSeam::Question q;
        q.icon = QMessageBox::Question;
        q.title = tr("Voreinstellung zurücksetzen");
        q.text = tr("Soll die Voreinstellung \"%1\" wirklich zurückgesetzt werden?").arg(m_pStack->displayName());
        q.acceptText = tr("Ja");
        q.rejectText = tr("Nein");
        if (IDialogSeam::current()->ask(this, q) != IDialogSeam::Answer::Accept)
            return;
    }
    m_pStack->load();
    m_pStack->m_bRecalculate = refresh;
    m_pResetButton->setEnabled(false);
    m_pSaveButton->setEnabled(false);
    // The highlight is set after the signal, so this tile ends up highlighted whatever the
    // receivers do to it.
    emit labelClicked(this);
    setHighlighted(true);
}

// Suggests the current name with a suffix, for example "Abend (Kopie)" for "Abend" when
// untranslated. The tile creates no file; the receiver gets the chosen name and makes the copy.
void HDRPresetGroupBox::copyClicked() {
    const std::optional<QString> name = IDialogSeam::current()->getText(
        this, tr("Voreinstellung kopieren"), tr("Vergeben sie einen Namen:"),
        m_pStack->displayName() + " (" + tr("Kopie") + ")", tr("OK"), tr("Abbrechen"),
        QString::fromLatin1(kDialogStyle));
    if (!name)
        return;
    countPresetUse("m_iPresetCreated");
    emit copyPresetClicked(this, *name);
}

// Anything but a clear yes leaves the preset alone. Neither the file nor the tile is removed here;
// that is up to the receiver of the signal.
void HDRPresetGroupBox::deleteClicked() {
    IDialogSeam::Question q;
    q.icon = QMessageBox::Question;
    q.title = tr("Voreinstellung löschen");
    q.text = tr("Soll die Voreinstellung \"%1\" wirklich gelöscht werden?").arg(m_pStack->displayName());
    q.acceptText = tr("Ja");
    q.rejectText = tr("Nein");
    if (IDialogSeam::current()->ask(this, q) != IDialogSeam::Answer::Accept)
        return;
    countPresetUse("m_iPresetDeleted");
    emit deletePresetClicked(this);
}

// The tile does not know its place among the others, so moving is only requested;
// setMoveButtonsEnabled lets the outside switch off a direction.
void HDRPresetGroupBox::moveUpClicked() {
    countPresetUse("m_iPresetResorted");
    emit movePresetUpClicked(this);
}

void HDRPresetGroupBox::moveDownClicked() {
    countPresetUse("m_iPresetResorted");
    emit movePresetDownClicked(this);
}
