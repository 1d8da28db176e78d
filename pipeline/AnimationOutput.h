// The widget-free parts of the before/after animation and the other sequence outputs: frame sizes, the
// wipe composition of a frame, the movie container around fourteen JPEG frames, the text of the web page,
// the tone curves of a synthetic exposure series and the grey picture of a depth map.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace animation {

constexpr int kFrameCount = 14;
constexpr int kCanvasWidth = 800;
constexpr int kCanvasHeight = 600;

// The movie frame inside the 800 x 600 canvas: its size and its top-left corner.
struct MovieFrame {
    int width = 1;
    int height = 1;
    int x = 0;
    int y = 0;
};

// The frame of a w x h working image in the movie canvas (aspect kept, sides at least 1).
MovieFrame movieFrame(int width, int height);
// The web frame size: a portrait image higher than 1024 becomes 1024 high, any other image wider than 1280
// becomes 1280 wide; smaller images keep their size. Sides at least 1.
QSize webFrameSize(int width, int height);

// The column where frame n (0..13) splits "after" from "before".
int splitColumn(int n, int width);
// Fills composition (w x h, 16-bit RGB) with frame n of the wipe: frames 0..4 uncover "after" from the left,
// 5..9 show "after" alone, 10..13 cover it with "before" from the left again.
void composeFrame(int n, const quint16* before, const quint16* after, int width, int height,
                  quint16* composition);
// Resamples the composition (less 3 % on every side) into frame and places it on the black canvas.
void renderMovieFrame(const quint16* composition, int width, int height, const MovieFrame& geometry,
                      quint16* frame, quint16* canvas);
// Resamples the whole composition into the web frame of the given size.
void renderWebFrame(const quint16* composition, int width, int height, QSize frameSize, quint16* frame);

// The subtitle and the page's headline: title, author, or "title - author"; empty when both are.
QString subtitle(const QString& title, const QString& author);

// The movie file: 36-byte header for S bytes of media data, the frames, then the 736-byte movie atom that
// lists the fourteen frame sizes.
QByteArray movieHeader(quint32 mediaBytes);
QByteArray movieAtom(const std::array<quint32, kFrameCount>& frameSizes);

// What the web page shows; every text is escaped by the page.
struct WebPage {
    QString pageTitle;   // the program's name and version
    QString headline;    // empty: no headline line
    QString date;
    QString time;
    QString creditText;  // "Erstellt mit"
    QString homepage;    // written after "http://"
};
// The page "Web.html" (UTF-8, every line ending in a line feed).
QString webPageText(const WebPage& page);

// The curve of a synthetic exposure: T[v] = int((v / 65535)^exponent x 65535) in single precision.
std::vector<quint16> toneCurve(float exponent);
// Maps every value of count words through the curve.
void applyToneCurve(const std::vector<quint16>& curve, const quint16* source, quint16* target, std::size_t count);
// The exponents of the files of a synthetic series of 3, 5 or 9 pictures, darkest first; empty otherwise.
std::vector<float> seriesExponents(int count);
// The name of file k (1-based) of a series: "<base>_<kk>.<ending>", split at the path's last ".".
QString seriesFileName(const QString& path, int k);

// The depth map's grey picture: every channel takes the map's green value.
void depthMapToGrey(const quint16* depthMap, int width, int height, quint16* grey);

// Allocates count words (uninitialised) without throwing; null when the memory cannot be had or the
// allocation hook refuses it.
std::unique_ptr<quint16[]> allocateWords(std::size_t count);
// Test hook: decides whether an output buffer of the given byte count may be allocated (null: always).
using AllocationHook = bool (*)(std::size_t bytes);
AllocationHook setAllocationHook(AllocationHook hook);

} // namespace animation
