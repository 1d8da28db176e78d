// The presets dock's file operations (copy, delete, move, adoption of a new user preset) and its share of
// project files.
#include "gui/operators/HDRPresetsDockWidget.h"

#include "gui/widgets/dialog_seam.h"
#include "model/project/ProjectFiles.h"
#include "model/services/FolderHandle.h"
#include "model/services/StagedFile.h"
#include "pipeline/CPostProcessing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <sys/stat.h>

namespace {

const QLatin1String kUserPrefix("orvanepp_vu_");
const QLatin1String kIniSuffix(".ini");

QString fileNameOf(const QString& path) { return path.mid(path.lastIndexOf('/') + 1); }

bool pathTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString HDRPresetsDockWidget::createNewPresetFilePath() {
    const QString folder = userFolder();
    const QStringList names =
        QDir(folder).entryList({kUserPrefix + "*" + kIniSuffix}, QDir::Files, QDir::Name);
    // One above the largest number among the names whose middle part is all digits.
    qint64 largest = -1;
    for (const QString& name : names) {
        const QString middle = name.mid(kUserPrefix.size(), name.size() - kUserPrefix.size() - kIniSuffix.size());
        if (middle.isEmpty() || !std::all_of(middle.begin(), middle.end(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            }))
            continue;
        bool ok = false;
        const qint64 n = middle.toLongLong(&ok);
        if (ok && n < INT_MAX)
            largest = std::max(largest, n);
    }
    qint64 number = largest + 1;
    QString path = folder + QString::asprintf("orvanepp_vu_%06lld.ini", static_cast<long long>(number));
    while (pathTaken(path))
        path = folder + QString::asprintf("orvanepp_vu_%06lld.ini", static_cast<long long>(++number));
    return path;
}

void HDRPresetsDockWidget::copyPresetClicked(HDRPresetGroupBox* tile, QString name) {
    if (!tile)
        return;
    const QString folder = userFolder();
    QDir().mkpath(folder);
    const QString newPath = createNewPresetFilePath();
    const QString temp = folder + "temp.ini";

    // The stack as it is in memory, with a new time stamp, the chosen name and the category "user", goes to
    // "temp.ini" in one write; the source keeps its own header.
    CPostProcessing* source = tile->stack();
    const quint32 oldStamp = source->m_timeStamp;
    const QString oldName = source->m_name;
    const QString oldCategory = source->m_category;
    source->m_timeStamp = quint32(QDateTime::currentSecsSinceEpoch());
    source->m_name = name;
    source->m_category = QStringLiteral("user");
    const bool written = source->saveAs(temp);
    source->m_timeStamp = oldStamp;
    source->m_name = oldName;
    source->m_category = oldCategory;

    // The path whose write failed, for the reason the user is told. A rename never replaces an existing file.
    QString failed;
    if (!written)
        failed = temp;
    else if (!QFile::rename(temp, newPath))
        failed = newPath;
    if (!failed.isEmpty()) {
        if (QFileInfo(temp).isFile())
            QFile::remove(temp);
        reportPresetNotSaved(tile, HDRPresetGroupBox::tr("Voreinstellung kopieren"), *source, failed);
        return;
    }
    createNewPresetFromFilePath(newPath);
}

void HDRPresetsDockWidget::createNewPresetFromFilePath(QString path) {
    HDRPresetGroupBox* tile = addPresetTile(path);
    updateFilterButtonStates();
    if (m_filterButtons[0]->isChecked() || m_filterButtons[1]->isChecked()) {
        relayoutTiles();
    } else {
        m_bAutoSelect = false;
        m_filterButtons[1]->click();
        m_bAutoSelect = true;
    }
    tile->reloadClicked(true, false);
    scrollToEnd();
}

void HDRPresetsDockWidget::moveWorkAwayFrom(HDRPresetGroupBox* leaving) {
    // The main window and the post-processing dock hold the leaving tile's stack: another tile takes its
    // place first (the first shown one, else the first one; factory tiles are never deleted).
    HDRPresetGroupBox* next = nullptr;
    for (HDRPresetGroupBox* tile : m_tiles)
        if (tile != leaving && tile->bShown) {
            next = tile;
            break;
        }
    for (HDRPresetGroupBox* tile : m_tiles)
        if (!next && tile != leaving)
            next = tile;
    if (!next)
        return;
    resetLabelHighlights();
    next->setHighlighted(true);
    emit updatePostProcessing(next->stack(), next);
}

void HDRPresetsDockWidget::removeTile(HDRPresetGroupBox* tile) {
    m_tiles.erase(std::remove(m_tiles.begin(), m_tiles.end(), tile), m_tiles.end());
    m_pTileGrid->removeWidget(tile);
    tile->hide();
    tile->disconnect(this);
    // The tile's own signal may have brought us here.
    tile->deleteLater();
}

void HDRPresetsDockWidget::deletePresetClicked(HDRPresetGroupBox* tile) {
    if (!tile || std::find(m_tiles.begin(), m_tiles.end(), tile) == m_tiles.end())
        return;
    const bool wasHighlighted = tile->isHighlighted();
    QString problem;
    if (!removePresetFile(tile->stack()->fileName(), &problem)) {
        IDialogSeam::Question q;
        q.icon = QMessageBox::Critical;
        q.title = HDRPresetGroupBox::tr("Voreinstellung löschen");
        q.text = HDRPresetGroupBox::tr("Die Voreinstellung konnte nicht gelöscht werden: %1.").arg(problem);
        q.rejectText = HDRPresetGroupBox::tr("OK");
        IDialogSeam::current()->ask(tile, q);
        return;
    }
    if (tile->bCalculated)
        moveWorkAwayFrom(tile);
    removeTile(tile);
    updateFilterButtonStates();
    _QPushButton* user = m_filterButtons[1];
    if (user->isEnabled() || !user->isChecked()) {
        relayoutTiles();
        if (wasHighlighted)
            selectFirstShownPreset();
    } else {
        m_filterButtons[0]->click();
    }
}

void HDRPresetsDockWidget::movePreset(HDRPresetGroupBox* tile, int step) {
    const auto it = std::find(m_tiles.begin(), m_tiles.end(), tile);
    if (it == m_tiles.end())
        return;
    const int i = int(it - m_tiles.begin());
    const QString& category = tile->stack()->category();
    bool sameCategory = false;
    for (int k = i + step; k >= 0 && k < int(m_tiles.size()); k += step)
        sameCategory = sameCategory || m_tiles[size_t(k)]->stack()->category() == category;
    if (!sameCategory)
        return;
    const int j = i + step;
    std::swap(m_tiles[size_t(i)], m_tiles[size_t(j)]);
    CPostProcessing* atI = m_tiles[size_t(i)]->stack();
    CPostProcessing* atJ = m_tiles[size_t(j)]->stack();
    const QString pathI = atI->fileName();
    atI->setFileName(atJ->fileName());
    atJ->setFileName(pathI);
    const CPostProcessing* failed = !atI->save() ? atI : !atJ->save() ? atJ : nullptr;
    if (failed)
        reportPresetNotSaved(tile, HDRPresetGroupBox::tr("Voreinstellung verschieben"), *failed, failed->fileName());
    relayoutTiles();
}

void HDRPresetsDockWidget::movePresetUpClicked(HDRPresetGroupBox* tile) { movePreset(tile, -1); }

void HDRPresetsDockWidget::movePresetDownClicked(HDRPresetGroupBox* tile) { movePreset(tile, 1); }

// ---- project files ------------------------------------------------------------------------------------------

// A preset name of a project's data folder: "orvanepp_" + anything + ".ini".
static bool isPresetCopyName(const QString& name, bool anyVersion) {
    if (!name.endsWith(kIniSuffix))
        return false;
    if (anyVersion)
        return name.startsWith(QLatin1String("orvanepp_"));
    return name.startsWith(QLatin1String("orvanepp_v3_")) || name.startsWith(kUserPrefix);
}

bool HDRPresetsDockWidget::saveToProject(QSettings* settings, const FolderHandle& dataFolder) {
    int selected = -1;
    for (size_t i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i]->isHighlighted())
            selected = int(i);
    settings->setValue("PresetsDock/Selected", selected);
    settings->setValue("PresetsDock/ScrollVerPos", m_pTileArea->verticalScrollBar()->value());
    settings->setValue("PresetsDock/ScrollHorPos", m_pTileArea->horizontalScrollBar()->value());
    for (size_t i = 0; i < m_filterButtons.size(); ++i)
        settings->setValue(QString("Filter/Button%1").arg(i), m_filterButtons[i]->isChecked());

    // Every file goes through the save's own data folder, held open: the copies of the last save go, and
    // each copy is written by the preset writer into a private file and from there into the folder.
    bool ok = dataFolder.isValid();
    m_iSaveError = 0;
    const auto failed = [&](int error) {
        ok = false;
        if (m_iSaveError == 0)
            m_iSaveError = error;
    };
    QStringList names = dataFolder.entries();
    names.sort();
    for (const QString& name : names) {
        struct stat st {};
        if (isPresetCopyName(name, true) && dataFolder.statAt(name, &st) && !S_ISDIR(st.st_mode) &&
            !dataFolder.remove(name))
            failed(errno);
    }
    // The tile's own file stays as it is; the copy carries the unsaved changes.
    for (HDRPresetGroupBox* tile : m_tiles) {
        if (!tile->isModified())
            continue;
        PrivateCopy copy;
        QByteArray bytes;
        if (!copy.open() || !tile->stack()->saveAs(copy.path()) || !copy.read(&bytes)) {
            failed(0); // the private copy: no reason of the project's disk
            continue;
        }
        StagedFile file(dataFolder, fileNameOf(tile->stack()->fileName()));
        if (!file.write(bytes.constData(), bytes.size()) || !file.commit())
            failed(file.error());
    }
    return ok;
}

void HDRPresetsDockWidget::loadFromProject(QSettings* settings, const FolderHandle& dataFolder) {
    const int selected = settings->value("PresetsDock/Selected", 0).toInt();
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->bCalculated = int(i) == selected;
        m_tiles[i]->setHighlighted(false);
    }
    m_iPendingVerScroll = settings->value("PresetsDock/ScrollVerPos", 0).toInt();
    m_iPendingHorScroll = settings->value("PresetsDock/ScrollHorPos", 0).toInt();

    QStringList names;
    for (const QString& name : dataFolder.entries())
        if (isPresetCopyName(name, false))
            names << name;
    names.sort();
    for (const QString& name : names) {
        // Only a plain file of a preset's size is read, from the folder the load checked and holds, never
        // through a link: a link would bring in a file from outside the project, a huge file would hold the
        // window while its keys are read. The preset reader reads a private copy of its bytes.
        QByteArray bytes;
        PrivateCopy copy;
        if (!dataFolder.readFile(name, CPostProcessing::kMaxPresetFileSize, &bytes) || !copy.open(bytes)) {
            std::printf("%s: left out, no preset file of the project's own\n",
                        QDir::toNativeSeparators(dataFolder.pathOf(name)).toLocal8Bit().constData());
            std::fflush(stdout);
            continue;
        }
        const QString path = copy.path();
        HDRPresetGroupBox* match = nullptr;
        if (name.contains(QLatin1String("_vu_"))) {
            std::printf("%s", name.toLocal8Bit().constData());
            std::fflush(stdout);
            const qint64 stamp = QSettings(path, QSettings::IniFormat).value("TimeStamp").toLongLong();
            // Two user presets may share a time stamp: the one of the same file name comes first.
            for (HDRPresetGroupBox* tile : m_tiles)
                if (tile->bUserPreset && qint64(tile->stack()->m_timeStamp) == stamp &&
                    fileNameOf(tile->stack()->fileName()) == name) {
                    match = tile;
                    break;
                }
            for (HDRPresetGroupBox* tile : m_tiles)
                if (!match && tile->bUserPreset && qint64(tile->stack()->m_timeStamp) == stamp)
                    match = tile;
        } else {
            for (HDRPresetGroupBox* tile : m_tiles)
                if (!tile->bUserPreset && fileNameOf(tile->stack()->fileName()) == name) {
                    match = tile;
                    break;
                }
        }
        if (!match)
            continue;
        CPostProcessing* stack = match->stack();
        const QString own = stack->fileName();
        stack->setFileName(path);
        const bool loaded = stack->load();
        stack->setFileName(own);
        if (loaded)
            match->enablePresetButtons();
    }

    for (size_t i = 0; i < m_filterButtons.size(); ++i)
        m_filterButtons[i]->setChecked(settings->value(QString("Filter/Button%1").arg(i), false).toBool());
    updateFilterButtonStates();
    if (!m_filterButtons[1]->isEnabled() && m_filterButtons[1]->isChecked()) {
        m_filterButtons[0]->setChecked(true);
        m_filterButtons[1]->setChecked(false);
    }
    // A project that names no filter shows every tile.
    if (std::none_of(m_filterButtons.begin(), m_filterButtons.end(), [](_QPushButton* b) { return b->isChecked(); }))
        m_filterButtons[0]->setChecked(true);
    filterButtonClicked();
}
