/*
 * Names the numbered undo points, lays out and renders their picture frame, stores and loads the
 * small raw thumbnail, and finds which points a folder holds. pointName is the common root: both
 * path builders and the level search go through it, and isPointFolderName is the matching test for
 * names read from disk. buildFrame takes its geometry from layoutFrame, and its thumbnail has the
 * size writeThumbnail demands. The functions keep no state between calls; failures come back as
 * false, -1 or an empty list.
 */
#include "model/project/UndoFiles.h"

#include "engine/image/mp_resample.h"
#include "model/services/FolderHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <sys/stat.h>
#include <cstring>
#include <new>

namespace UndoFiles {

QString pointName(int level) {
    return QString::asprintf("temp%d", level);
}

QString pointFolder(const QString& settingsFolder, int level) {
    QString base = settingsFolder;
    // The separator is added only when absent, so "/a" and "/a/" with level 3 both give
    // "/a/temp3".
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + pointName(level);
}

QString pointProject(const QString& settingsFolder, int level) {
    return pointFolder(settingsFolder, level) + QStringLiteral("/undo.orvaneProject");
}

bool isPointFolderName(const QString& name) {
    // A bare "temp" has size 4 and is refused here, so the digit loop always has at least one
    // character to check.
    if (name.size() <= 4 || !name.startsWith(QLatin1String("temp")))
        return false;
    for (int i = 4; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Compared with '0' to '9' directly because QChar::isDigit would also accept digits of
        // other scripts. Leading zeros pass, so "temp007" counts although pointName(7) gives
        // "temp7".
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

FrameLayout layoutFrame(int width, int height, int screenWidth) {
    FrameLayout l;
    l.frameWidth = std::max(0, screenWidth) / 3;
    // Integer arithmetic rounds down: a 1920 screen gives 640 x 480, a 100 screen gives 33 x 24.
    l.frameHeight = l.frameWidth * 3 / 4;
    // Returning here leaves the scaled size at 0, which buildFrame takes as failure.
    if (width < 1 || height < 1 || l.frameWidth < 1 || l.frameHeight < 1)
        return l;
    float w = static_cast<float>(width), h = static_cast<float>(height);
    const float fw = static_cast<float>(l.frameWidth), fh = static_cast<float>(l.frameHeight);
    if (w > fw || h > fh) {
        // The shrink the steps of 0.9999 reach, found in one go and then stepped across the edge, so a
        // giant picture does not take a hundred thousand multiplications.
        const float needed = std::min(fw / w, fh / h);
        // Stops two steps early so that float rounding in log and pow cannot shrink too far; the
        // loop below does the last crossing. For 3000 x 2000 in 640 x 480, needed is 0.2133, about
        // 15,400 steps, and the result is 640 x 427 with top 26. The lower bound 0 serves pictures
        // that are barely too large.
        const int steps = std::max(0, static_cast<int>(std::floor(std::log(needed) / std::log(0.9999f))) - 2);
        const float factor = std::pow(0.9999f, static_cast<float>(steps));
        w *= factor;
        h *= factor;
        while (w > fw || h > fh) {
            w *= 0.9999f;
            h *= 0.9999f;
        }
    }
    // A very flat picture keeps one row or column: 10000 x 1 in a 640 wide frame has a height of
    // 0.064, which rounds to 0 and is raised to 1.
    l.scaledWidth = std::max(1, static_cast<int>(std::floor(w + 0.5f)));
    l.scaledHeight = std::max(1, static_cast<int>(std::floor(h + 0.5f)));
    l.scaledWidth = std::min(l.scaledWidth, l.frameWidth);
    l.scaledHeight = std::min(l.scaledHeight, l.frameHeight);
    l.left = (l.frameWidth - l.scaledWidth) / 2;
    l.top = (l.frameHeight - l.scaledHeight) / 2;
    return l;
}

bool buildFrame(const uint16_t* source, int width, int height, int screenWidth, int backgroundColor,
                FrameLayout* layout, std::vector<uint16_t>* frame, std::vector<uint16_t>* thumbnail) {
    frame->clear();
    thumbnail->clear();
    const FrameLayout l = layoutFrame(width, height, screenWidth);
    if (layout)
        *layout = l;
    if (!source || l.scaledWidth < 1 || l.frameWidth < 1 || l.frameHeight < 1)
        return false;
    std::vector<uint16_t> scaled;
    try {
        // All three buffers are allocated before any pixel is computed, so a refused allocation
        // can still hand back two empty vectors.
        scaled.resize(static_cast<size_t>(l.scaledWidth) * l.scaledHeight * 3);
        frame->resize(static_cast<size_t>(l.frameWidth) * l.frameHeight * 3);
        thumbnail->resize(static_cast<size_t>(kThumbWidth) * kThumbHeight * 3);
    } catch (const std::bad_alloc&) {
        frame->clear();
        thumbnail->clear();
        return false;
    }
    MP_ZoomThreaded(static_cast<float>(l.scaledWidth), static_cast<float>(l.scaledHeight),
                    static_cast<float>(l.scaledWidth), static_cast<float>(width), static_cast<float>(height), 0.0f,
                    0.0f, static_cast<float>(width), static_cast<float>(height), source, scaled.data());
    // Moves each 8-bit channel into the high byte of a word: 0x336699 gives 0x3300, 0x6600 and
    // 0x9900.
    const uint16_t red = static_cast<uint16_t>((backgroundColor >> 8) & 0xFF00);
    const uint16_t green = static_cast<uint16_t>(backgroundColor & 0xFF00);
    const uint16_t blue = static_cast<uint16_t>((backgroundColor << 8) & 0xFFFF);
    for (size_t i = 0; i < frame->size(); i += 3) {
        (*frame)[i] = red;
        (*frame)[i + 1] = green;
        (*frame)[i + 2] = blue;
    }
    for (int y = 0; y < l.scaledHeight; ++y) {
        // Offsets count 16-bit words, three per pixel, while the length counts bytes, six per
        // pixel.
        std::memcpy(frame->data() + (static_cast<size_t>(y + l.top) * l.frameWidth + l.left) * 3,
                    scaled.data() + static_cast<size_t>(y) * l.scaledWidth * 3,
                    static_cast<size_t>(l.scaledWidth) * 6);
    }
    // Scaled from the finished frame, not from the source, so the thumbnail shows the same
    // background borders.
    MP_ZoomThreaded(static_cast<float>(kThumbWidth), static_cast<float>(kThumbHeight), static_cast<float>(kThumbWidth),
                    static_cast<float>(l.frameWidth), static_cast<float>(l.frameHeight), 0.0f, 0.0f,
                    static_cast<float>(l.frameWidth), static_cast<float>(l.frameHeight), frame->data(),
                    thumbnail->data());
    return true;
}

bool writeThumbnail(const std::vector<uint16_t>& thumbnail, const QString& path) {
    // Exactly 57600 words are required, because the write below reads kThumbBytes from the vector
    // without looking at its size again.
    if (static_cast<qint64>(thumbnail.size()) * 2 != kThumbBytes)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(reinterpret_cast<const char*>(thumbnail.data()), kThumbBytes) != kThumbBytes) {
        // After cancelWriting, commit discards the temporary file and an existing thumbnail stays
        // as it was.
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

bool readThumbnail(const QString& path, std::vector<uint16_t>* thumbnail) {
    const QFileInfo info(path);
    const FolderHandle folder =
        FolderHandle::open(info.absolutePath(), nullptr, FolderHandle::LastLink::FollowAsKernel);
    // Filled with zeros before reading, so each failure below leaves a full-sized black thumbnail.
    thumbnail->assign(static_cast<size_t>(kThumbBytes / 2), 0);
    QByteArray bytes;
    if (!folder.readFile(info.fileName(), kThumbBytes, &bytes) || bytes.size() != kThumbBytes)
        return false;
    std::memcpy(thumbnail->data(), bytes.constData(), static_cast<size_t>(kThumbBytes));
    return true;
}

bool readThumbnail(const FolderHandle& point, std::vector<uint16_t>* thumbnail) {
    thumbnail->assign(static_cast<size_t>(kThumbBytes / 2), 0);
    QByteArray bytes;
    // The size test keeps the memcpy from reading past a shorter result.
    if (!point.readFile(QStringLiteral("undo.dat"), kThumbBytes, &bytes) || bytes.size() != kThumbBytes)
        return false;
    std::memcpy(thumbnail->data(), bytes.constData(), static_cast<size_t>(kThumbBytes));
    return true;
}

int restorableLevel(const QString& dataFolder, int undoLevel) {
    return restorableLevel(FolderHandle::open(dataFolder), undoLevel);
}

int restorableLevel(const FolderHandle& dataFolder, int undoLevel) {
    if (undoLevel < 0 || !dataFolder.isValid())
        return -1;
    const int limit = std::min(undoLevel, kMaxLevel);
    int last = -1;
    for (int i = 0; i <= limit; ++i) {
        struct stat st {};
        // The first gap ends the run: with temp0, temp1 and temp3 and an undoLevel of 5 the answer
        // is 1.
        if (!dataFolder.statAt(pointName(i), &st) || !S_ISDIR(st.st_mode))
            break;
        last = i;
    }
    return last;
}

QStringList pointFolders(const QString& folder) {
    QStringList names;
    // Unsorted leaves the order to the file system, so callers must not take the last name for the
    // newest point.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (!entry.isSymLink() && isPointFolderName(entry.fileName()))
            names << entry.fileName();
    }
    return names;
}

} // namespace UndoFiles
