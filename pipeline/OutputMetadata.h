// The metadata a written picture takes over from its master, made true for the written picture.
//
// The master's Exif block describes the camera's file: its orientation (the loader has already turned the
// pixels upright), 72 dpi, the camera's pixel size and a thumbnail of the unprocessed picture. The copy a
// written picture carries says orientation 1, 300 dpi, the written size and has no thumbnail.
#pragma once

#include <FreeImage.h>

#include <QByteArray>
#include <QString>

class OutputFile;

// The Exif TIFF structure `tiff` (no "Exif" header) made true for a picture of width x height: Orientation 1,
// X/YResolution 300 per inch, PixelX/YDimension the written size, and the second directory (the thumbnail)
// unlinked, its bytes cut off where they end the block and cleared otherwise. An empty result when the
// structure cannot be read within its bounds.
QByteArray adaptExifStructure(const QByteArray& tiff, int width, int height);

// The master's raw Exif block of a bitmap (FIMD_EXIF_RAW, with its "Exif\0\0" header) replaced by its
// adapted copy, or removed when it cannot be read. XMP orientation entries become 1 as well.
void adaptCopiedMetadata(FIBITMAP* bitmap, int width, int height);

// The IPTC datasets of a bitmap's FIMD_IPTC model as the IIM byte stream (records 1 and 2), repeated
// keywords and supplemental categories as one dataset each, padded with zeros to whole 32-bit words with at
// least one zero byte at the end. Empty when the model holds nothing.
QByteArray iptcBlock(FIBITMAP* bitmap);

// After FreeImage has written a TIFF into `out`, adds with libtiff what FreeImage cannot write into it: the
// program name in Software, the master's Make, Model, DateTime, Artist, Copyright and ImageDescription, its
// exposure fields in an Exif directory (with the written size), and the IPTC block `iptc` (the master's
// datasets and the program tags, see iptcBlock). False when libtiff could not rewrite the file.
bool amendTiff(OutputFile& out, FIBITMAP* master, const QByteArray& iptc, int width, int height);

// The PNG chunk FreeImage cannot write: "eXIf" with the bitmap's (already adapted) Exif structure, to be
// placed behind the header chunk. Empty when the bitmap has no Exif block.
QByteArray pngExifChunk(FIBITMAP* bitmap);

// Where the eXIf chunk goes in a PNG stream: behind the signature and the header chunk.
constexpr int kPngChunkInsertAt = 8 + 25;

// Drops libtiff's "unknown tag" lines that FreeImage provokes on every TIFF it reads or writes (installed
// once, process-wide, when the writer is part of the program; other libtiff messages pass unchanged).
void installTiffMessageFilter();

// The text the program writes into the Software tag: the program's name, edition and version.
QString programSoftwareText();
