// Pixel conversion of the host's strips into the export file's samples: the image kind of a document, the
// converter interface and its one template, instantiated for 8-bit, 16-bit and 32-bit documents.
#pragma once

#include "plugin/PluginGlobals.h"
#include "plugin/PluginHost.h"

#include <cstdint>

// Image kind 0..6: 1 RGB 8, 2 RGB 16, 3 RGB 32, 4 grey 8, 5 grey 16, 6 grey 32; 0 anything else.
int ClassifyImage(const ExportRecord* record);
int ColourKindOf(int imageKind); // 1 RGB, 2 grey, 0 none
int DepthClassOf(int imageKind); // 1 8-bit, 2 16-bit, 3 32-bit, 0 none
int FileKindOf(int imageKind);   // 1 PPM, 2 PFM, 0 none

constexpr unsigned kMaxPixelsPerChunk = 10000;
constexpr unsigned kChunkSamples = 30000; // samples of each of the converter's two buffers

class IConvertBuffer {
  public:
    virtual ~IConvertBuffer() = default;
    // Either argument 0 throws EError. Resets, stores both and sizes the chunk; false when no pixel fits.
    virtual bool Init(int colourKind, int planes) = 0;
    // Clears every number and both buffers; the converter is then unusable until Init.
    virtual void Reset() = 0;
    // EError when the converter is not initialised.
    virtual unsigned PixelsPerChunk() = 0;
    // Copies the pixels' source bytes when they fit both the buffer and availableBytes.
    virtual bool Load(const void* source, unsigned availableBytes, unsigned pixels) = 0;
    // Three destination samples per pixel; false for an unknown colour kind.
    virtual bool Convert(unsigned pixels) = 0;
    // Points *data at the converted bytes of the pixels.
    virtual bool Output(void** data, unsigned* bytes, unsigned pixels) = 0;
};

// D: destination sample, S: source sample.
template <typename D, typename S>
class CConvertBuffer final : public IConvertBuffer {
  public:
    CConvertBuffer();
    bool Init(int colourKind, int planes) override;
    void Reset() override;
    unsigned PixelsPerChunk() override;
    bool Load(const void* source, unsigned availableBytes, unsigned pixels) override;
    bool Convert(unsigned pixels) override;
    bool Output(void** data, unsigned* bytes, unsigned pixels) override;

  private:
    bool Valid() const;
    void CheckUse(const void* pointer, unsigned pixels) const;

    unsigned m_planes = 0;
    unsigned m_pixelsPerChunk = 0;
    unsigned m_sourceBytesPerPixel = 0;
    unsigned m_destinationBytesPerPixel = 0;
    unsigned m_sourceCapacity = 0;
    unsigned m_destinationCapacity = 0;
    int m_colourKind = 0;
    S m_source[kChunkSamples];
    D m_destination[kChunkSamples];
};

extern template class CConvertBuffer<unsigned short, unsigned char>;
extern template class CConvertBuffer<unsigned short, unsigned short>;
extern template class CConvertBuffer<float, float>;

// A new converter for the document's depth class, or null for a document the module does not serve.
IConvertBuffer* CreateConverter(const ExportRecord* record);
// Deletes the converter and clears the pointer.
void DeleteConverter(IConvertBuffer*& converter);
