// The files of the undo store: numbered point folders "temp<N>" in the settings folder, each with a
// project, a screen-sized JPEG of the result, a 160 x 120 raw thumbnail and its date. This part holds what
// needs no window: names, the thumbnail frame, the restore of points carried by a project and the removal
// of the store.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class FolderHandle;

namespace UndoFiles {

// The raw thumbnail: 160 x 120 pixels of 16-bit RGB, no header.
constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 120;
constexpr qint64 kThumbBytes = qint64(kThumbWidth) * kThumbHeight * 6; // 115200
// The highest point number a project's data folder is searched for.
constexpr int kMaxLevel = 49999;

// "temp<N>".
QString pointName(int level);
// settings folder + "temp<N>" (no trailing separator).
QString pointFolder(const QString& settingsFolder, int level);
// The point's project file: point folder + "/undo.orvaneProject".
QString pointProject(const QString& settingsFolder, int level);
// True for exactly "temp" followed by one or more decimal digits.
bool isPointFolderName(const QString& name);

// The frame of a point: W3 = screen width / 3, H3 = W3 x 3 / 4; the result (w x h) shrunk in steps of
// 0.9999 until it fits, never enlarged, and centred.
struct FrameLayout {
    int frameWidth = 0, frameHeight = 0;
    int scaledWidth = 0, scaledHeight = 0;
    int left = 0, top = 0;
};
FrameLayout layoutFrame(int width, int height, int screenWidth);

// Builds the frame (frameWidth x frameHeight x 3 words, background colour 0xRRGGBB with each channel as the
// high byte) with the source scaled into it, and the 160 x 120 thumbnail of the frame. False (both vectors
// empty) when the source is missing, a size is not positive or the memory cannot be had.
bool buildFrame(const uint16_t* source, int width, int height, int screenWidth, int backgroundColor,
                FrameLayout* layout, std::vector<uint16_t>* frame, std::vector<uint16_t>* thumbnail);

// Writes the thumbnail's 115200 bytes as `path` (replaced only when complete). False on any failure.
bool writeThumbnail(const std::vector<uint16_t>& thumbnail, const QString& path);
// Reads a thumbnail file of exactly 115200 bytes; any other file (or none) gives a black thumbnail and false.
// Read by descriptor: a link, a pipe or a device is refused without waiting.
bool readThumbnail(const QString& path, std::vector<uint16_t>* thumbnail);
// The same for "undo.dat" of the point folder `point`.
bool readThumbnail(const FolderHandle& point, std::vector<uint16_t>* thumbnail);

// The newest point a project's data folder can restore: the smaller of `undoLevel` and the last folder of
// the unbroken run temp0, temp1, ... (at most kMaxLevel); -1 when temp0 is missing or undoLevel < 0.
int restorableLevel(const QString& dataFolder, int undoLevel);
// The same in the data folder held open (point folders that are links are no points).
int restorableLevel(const FolderHandle& dataFolder, int undoLevel);

// The names of the point folders in `folder` ("temp" and digits; real folders, links left out).
QStringList pointFolders(const QString& folder);

} // namespace UndoFiles
