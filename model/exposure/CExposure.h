// One picture of a series: the image of one file at full and preview size, with what the series needs
// beside the pixels (path and name, metadata, Exif values, average luminance, the fusion's weight and mask
// planes at both sizes, global weight, exposure value and the master, active and synthetic flags), and its
// import and RAW development. CExposureBatch is the variant of the batch window's thumbnails.
#pragma once

#include "model/exposure/IExposure.h"

#include <QMap>
#include <QString>

#include <cstdint>

struct FIBITMAP;
struct Params;

class CExposure : public IExposure {
  public:
    CExposure();
    // Frees the four maps; the base frees the image buffers.
    ~CExposure() override;

    // Allocates the weight maps anew and the mask maps when missing (at both sizes), then the image buffers.
    // The mask maps survive every re-allocation. On failure reports the memory message and returns false.
    bool Allocate() override;
    // Zeroes the weight maps, the mask maps only the first time, and both image buffers.
    void Clear() override;
    // With a bitmap: stores the path and its file name, takes the size from the bitmap and fits the preview
    // into the option's megapixel budget; allocates nothing. Without: reports "<name>: Datei konnte nicht
    // geladen werden." on step 1 as an error and returns false.
    virtual bool Open(const QString& path, FIBITMAP* bitmap);
    // Allocates and develops; the bitmap is released on every path. On success takes the average luminance
    // from the full image.
    virtual bool Load(FIBITMAP* bitmap, float targetLuminance);
    // Converts the bitmap into the full image (releasing it; the reference becomes null), brings a RAW file
    // to its embedded preview's brightness and applies the RAW development options, then resamples the
    // preview unless the alignment builds it later. False after a failed allocation (the bitmap is released).
    virtual bool Develop(FIBITMAP*& bitmap, float targetLuminance);

    // Re-reads the picture's own file on a load thread, rescales it by the RAW development scaling and
    // develops it again (the painted masks stay). A missing or unreadable file, or one whose size no longer
    // matches the picture, reports an error on step 1 and returns false. The metadata are read again on the
    // next request; the exposure value becomes 0.5.
    bool Reload();

    // --- metadata -----------------------------------------------------------------------------------------
    // The titles and HTML tables of the file's metadata models, keyed by the FreeImage model number; read
    // from the file on the first request only.
    struct MetadataMaps {
        QMap<int, QString> titles;
        QMap<int, QString> tables;
    };
    MetadataMaps Metadata();
    // Reads the metadata of the file (JPEG, PNG, TIFF and GIF without decoding pixels where FreeImage can,
    // RAW through its embedded preview) and sets the loaded flag, whether or not anything was read.
    void LoadExif();
    // Every metadata model of the bitmap that holds a tag, with its title.
    void ReadAllMetadata(FIBITMAP* bitmap);
    // The title and the table of one model; copies the exposure time (rewritten for display to the nearest
    // usual shutter speed), ISO, camera model and GPS texts on the way. Texts from the file are
    // HTML-escaped in the table.
    void ReadMetadataModel(FIBITMAP* bitmap, const QString& title, int model);
    // Assigns the GPS texts that are not empty.
    void SetGpsTexts(const QString& latitudeRef, const QString& longitudeRef, const QString& latitude,
                     const QString& longitude);
    // The reference letter followed by the position in decimal degrees; the reference alone when the
    // position text is missing or not of the form degrees:minutes:seconds.
    QString GpsLatitude() const;
    QString GpsLongitude() const;
    // The Exif time from the "DateTime" tag of the main Exif model: seconds since 1980-01-01 00:00:00, -1
    // when the tag is missing, malformed or outside 1980..2054.
    void ReadExifDateTime(FIBITMAP* bitmap);

    // --- transforms (image and painted mask, full and preview size; the weight maps are not moved) ---------
    // Left and right exchanged.
    void Mirror();
    // Top and bottom exchanged.
    void Flip();
    // A quarter turn counter-clockwise; sizes and preview sizes exchanged. Unchanged when the temporary
    // buffer cannot be had.
    void RotateLeft();
    // A quarter turn clockwise; as RotateLeft otherwise.
    void RotateRight();
    // Keeps the rectangle [left, right) x [top, bottom) of the full image and mask; the preview size is
    // fitted to the new size and the preview mask cleared (a preview job rebuilds both). A rectangle outside
    // the picture leaves it unchanged.
    void Crop(int left, int top, int right, int bottom);
    // Fits the preview size to the option's budget and allocates the preview buffers anew (cleared); a
    // preview job rebuilds them.
    void ResizePreview();

    // Re-exposes a RAW picture from its current brightness to the target luminance (>= 0; anything else,
    // NaN among it, leaves the picture untouched). Runs on the CPU with the engine's timing lines silenced.
    void AutoExpose(float targetLuminance);
    // Re-exposes the preview and then the full image from the current exposure value to `value`, which
    // becomes the exposure value; the average luminance is taken again.
    void ReExpose(float value);
    // Makes or refreshes a synthetic picture by re-exposing the master's current-mode buffer to `value`
    // (0.5 when negative). Without a master the picture reloads its own file (false without a path).
    bool ReExposeFrom(CExposure* master, float value);

    // The weight and mask maps of the current mode as grey, fitted like RenderPixmap (without the preview
    // rule). Null without maps.
    QPixmap RenderWeightPixmap(int w, int h);

    QString FileName() const { return m_fileName; }
    QString FilePath() const { return m_filePath; }

    // The weight and mask map of the current mode.
    uint16_t* currentWeightMap() const;
    int16_t* currentMaskMap() const;

    QString m_filePath;
    QString m_fileName;
    QMap<int, QString> m_metadataTitles;
    QMap<int, QString> m_metadataTables;
    bool m_bMetadataLoaded = false;
    float m_fAverageLuminance = 0.0f;
    float m_fGlobalWeight = 0.5f;
    qint64 m_iExifTime = -1; // seconds since 1980-01-01 00:00:00, -1 unknown
    int m_iISO = -1;
    QString m_cameraModel;
    float m_fExposureTime = 0.0f;
    QString m_gpsLatitudeRef;
    QString m_gpsLongitudeRef;
    QString m_gpsLatitude;
    QString m_gpsLongitude;
    uint16_t* m_pWeightMap = nullptr;        // width x height; owned
    int16_t* m_pMaskMap = nullptr;           // width x height; owned
    uint16_t* m_pPreviewWeightMap = nullptr; // preview size; owned
    int16_t* m_pPreviewMaskMap = nullptr;    // preview size; owned
    bool m_bMasksCleared = false;
    bool m_bMaster = false;
    bool m_bActive = true;
    bool m_bSynthetic = false;
    float m_fExposureValue = 0.5f;
    bool m_bPreviewModeAtSynthesis = false;

  protected:
    // New, untouched pages of the maps (see IExposure's image flags): the Clear that ends the allocation
    // leaves them alone.
    bool m_bWeightMapZero = false;
    bool m_bMaskMapZero = false;
    bool m_bPreviewWeightMapZero = false;
    bool m_bPreviewMaskMapZero = false;
    // Set by Load right after its allocation and spent by the Develop it calls next: the buffers are the
    // ones the development's own allocation would give (the current sizes, cleared), so it keeps them.
    bool m_bAllocatedForDevelop = false;
    // Allocates a plane of the current full or preview size into `plane` (freeing what it held first unless
    // keep is set and it holds one); false when the memory cannot be had.
    template <typename T> bool allocatePlane(T*& plane, bool preview, bool keep, bool& zeroed);
    // Bytes of a 16-bit plane of the full or the preview size (0 while empty).
    size_t mapBytes(bool preview) const;

    // Opens with the given preview budget in megapixels.
    bool openWithBudget(const QString& path, FIBITMAP* bitmap, float megapixels);
    void freeWeightMaps();
    void freeMaskMaps();
    // Messages of the development: "<file name>: <text>".
    QString named(const QString& text) const;
};

class CExposureBatch : public CExposure {
  public:
    CExposureBatch() = default;

    // Only the maps of the current mode, then the image buffers.
    bool Allocate() override;
    // Zeroes the weight and mask map of the current mode (masks every time) and both image buffers.
    void Clear() override;
    // As CExposure::Open with a budget of 0.1 megapixels; without a bitmap false and no message.
    bool Open(const QString& path, FIBITMAP* bitmap) override;
    // Develops (allocating for itself); the bitmap stays with the caller. On success takes the average
    // luminance from the preview in preview mode and from the full image otherwise (the preview stays
    // cleared then).
    bool Load(FIBITMAP* bitmap, float targetLuminance) override;
    // Converts and auto-exposes, with no RAW development step; refuses bitmaps without pixels or narrower or
    // lower than 500 pixels. In preview mode only the resampled preview remains. The bitmap is not released.
    bool Develop(FIBITMAP*& bitmap, float targetLuminance) override;
};

// The last component of a path, either separator accepted.
QString FileNameFromPath(const QString& path);

// Converts any FreeImage bitmap into the engine image `dst` (bitmap width x height x 3 values), top row
// first. 8-bit colour becomes value x 256; other standard bitmaps go through a 24-bit copy; 16-bit types are
// copied; float types are mapped through the engine gamma (normalised to their range, except float RGB
// without row tasks). Unsupported types, and bitmaps without pixels, write nothing. NaN and -Inf count as 0
// and +Inf as the largest value. rowTasks runs the 8-bit, 16-bit RGB and float RGB forms on the worker pool.
void own_FreeImage_ConvertToRGB16(FIBITMAP* bitmap, uint16_t* dst, bool rowTasks);
