// The image writer: every picture the program writes goes through writeImageFile (format chosen by the
// case-sensitive ending of the path, optional crop with subtitle, the master file's metadata, 300 dpi and the
// program tags); exposure pictures with a weight alpha go through writeExposureFile. Both report only through
// progress step 4 and run on the calling thread.
#pragma once

#include "pipeline/CropData.h"
#include "pipeline/OutputFile.h"
#include "model/services/WriteProblem.h" // writeProblemText: the reason in a writer's error line

#include <FreeImage.h>

#include <QString>
#include <QtGlobal>

#include <cstddef>

// pixels: width x height x 3 words, rows top first; read only. seriesResult marks the series result: the
// floating-point formats then take the fused picture of the current series, unless a crop was made or the
// series' size differs from the given one (then the 16-bit pixels are converted). True when the file was
// written completely; false after any reported failure (the old file, if any, is then untouched), with the
// reason its error line gave in `problem` when one is passed.
bool writeImageFile(const QString& path, quint16* pixels, unsigned int quality, bool seriesResult, int width,
                    int height, const QString& masterPath, const CropData* crop, QString* problem = nullptr);
// The same for a name in a folder held open (OutputFile: the name is replaced, nothing outside the folder is
// written; with a batch the file waits for the rest of its set, and the success line is the batch's to send).
// Messages name target.path.
bool writeImageFile(const OutputTarget& target, quint16* pixels, unsigned int quality, bool seriesResult,
                    int width, int height, const QString& masterPath, const CropData* crop,
                    QString* problem = nullptr);

// rgb: engine image; weights and masks: one value per pixel. ".tif" writes 8-bit RGBA, ".tiff" 16-bit RGBA;
// any other ending writes nothing. True when the file was written completely; false after a reported failure
// and for an ending that writes nothing.
bool writeExposureFile(const QString& path, const quint16* rgb, const quint16* weights, const qint16* masks,
                       unsigned int width, unsigned int height, bool withAlpha, const QString& masterPath);
bool writeExposureFile(const OutputTarget& target, const quint16* rgb, const quint16* weights, const qint16* masks,
                       unsigned int width, unsigned int height, bool withAlpha, const QString& masterPath);

// The writer's error lines: "Dateifehler: <path> konnte nicht erstellt werden" (with a reason: followed by ": "
// and the reason) and the memory line.
QString writerFileErrorText(const QString& path);
QString writerFileErrorText(const QString& path, const QString& reason);
// "Speichern erfolgreich", the line of a file that took its name.
QString writerSavedText();
QString writerNoMemoryText();

void writeProgramTags(FIBITMAP* bitmap);
void writeMetadataText(FREE_IMAGE_MDMODEL model, FIBITMAP* bitmap, const char* key, const char* text);

// The darkened band behind a subtitle whose text spans [minX, maxX] x [minY, maxY] of the whole picture
// (width pixels a row), clipped to the crop rectangle [left, right) x [top, bottom).
void paintTextBand(quint16* full, int width, int minX, int maxX, int minY, int maxY, int left, int right, int top,
                   int bottom);

// JPEG save flags for a quality: 1..99 gives quality | JPEG_OPTIMIZE, anything else superb quality.
int jpegSaveFlags(unsigned int quality);

// Test hook: decides whether the crop buffers of the given byte count may be allocated (null: always).
using WriterAllocationHook = bool (*)(std::size_t bytes);
WriterAllocationHook setCropAllocationHook(WriterAllocationHook hook);
