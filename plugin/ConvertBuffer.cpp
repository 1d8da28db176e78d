/*
 * Turns strips of host samples into the three-sample pixels of the export file, one chunk at a
 * time. ClassifyImage reduces a document to a kind number, from which the helpers derive colour,
 * depth and file type, and CreateConverter picks the matching template instance. A converter needs
 * Init first, then Load, Convert and Output with the same pixel count for each chunk. Misuse
 * throws EErrorInternal, while input that doesn't fit returns false.
 */
#include "plugin/ConvertBuffer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

int ClassifyImage(const ExportRecord* record) {
    if (!record)
        throw EErrorInternal;
    const int mode = record->imageMode;
    const int planes = record->planes;
    const int depth = record->depth;
    // Extra planes are accepted, so an RGB document with 4 planes still counts as RGB, while one
    // with 2 planes ends as kind 0.
    const bool rgb = (mode == okplugin::ModeRGB || mode == okplugin::ModeRGB48 || mode == okplugin::ModeRGB96) &&
                     planes >= 3;
    const bool grey = (mode == okplugin::ModeGrayScale || mode == okplugin::ModeGray16 ||
                       mode == okplugin::ModeGray32) &&
                      planes >= 1;
    const int depthClass = depth == 8 ? 1 : depth == 16 ? 2 : depth == 32 ? 3 : 0;
    if (depthClass == 0)
        return 0;
    if (rgb)
        return depthClass;
    if (grey)
        return 3 + depthClass;
    return 0;
}

int ColourKindOf(int imageKind) { return imageKind >= 1 && imageKind <= 3 ? 1 : imageKind >= 4 && imageKind <= 6 ? 2 : 0; }

// Kinds 1 to 3 and 4 to 6 run through the depths in the same order, so the remainder recovers the
// depth: kind 5 gives 4 % 3 + 1 = 2, which is 16-bit.
int DepthClassOf(int imageKind) { return imageKind >= 1 && imageKind <= 6 ? (imageKind - 1) % 3 + 1 : 0; }

// 8-bit documents share the PPM kind with 16-bit ones because their samples are widened to 16 bits
// on the way out.
int FileKindOf(int imageKind) {
    const int depthClass = DepthClassOf(imageKind);
    return depthClass == 0 ? 0 : depthClass == 3 ? 2 : 1;
}

namespace {

// One source sample into the file's sample: 16-bit values are stored most significant byte first, floats in
// the machine's (little-endian) order.
inline unsigned short BigEndian(unsigned v) {
    return static_cast<unsigned short>(((v & 0xFFu) << 8) | (v >> 8));
}

// Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and the full range is
// reached.
inline unsigned short Sample(unsigned char v) { return BigEndian(v * 257u); }

// The host's 16-bit range is 0 .. 32768: trunc(clamp(v / 32768, 0, 1) * 65535), exactly in integers.
inline unsigned short Sample(unsigned short v) {
    const unsigned clamped = v < 32768u ? v : 32768u;
    // The largest product, 32768 * 65535, still fits 32 unsigned bits. Half scale, 16384, gives
    // 32767 (0x7FFF), stored as 0xFF7F after the swap.
    return BigEndian((clamped * 65535u) >> 15);
}

inline float Sample(float v) { return v; }

template <typename S>
constexpr unsigned SourceCapacityOf() {
    return kChunkSamples * sizeof(S);
}

} // namespace

template <typename D, typename S>
CConvertBuffer<D, S>::CConvertBuffer() {
    Reset();
}

template <typename D, typename S>
bool CConvertBuffer<D, S>::Valid() const {
    return m_planes != 0 && m_pixelsPerChunk != 0 && m_sourceBytesPerPixel != 0 && m_destinationBytesPerPixel != 0 &&
           m_sourceCapacity != 0 && m_destinationCapacity != 0 && m_colourKind != 0;
}

// Shared guard of Load, Convert and Output: it rejects a null pointer, a converter without a
// successful Init, and a pixel count outside 1 to the chunk size.
template <typename D, typename S>
void CConvertBuffer<D, S>::CheckUse(const void* pointer, unsigned pixels) const {
    if (!pointer || !Valid() || pixels == 0 || pixels > m_pixelsPerChunk)
        throw EErrorInternal;
}

template <typename D, typename S>
bool CConvertBuffer<D, S>::Init(int colourKind, int planes) {
    if (colourKind == 0 || planes == 0)
        throw EErrorInternal;
    Reset();
    if (planes < 0)
        return false;
    m_colourKind = colourKind;
    m_planes = static_cast<unsigned>(planes);
    // The output takes three samples per pixel even for a single grey plane, hence the minimum of
    // 3. One or three planes give 10000 pixels, five give 6000, and more than 30000 planes give 0,
    // which leaves the converter invalid.
    m_pixelsPerChunk = std::min(kChunkSamples / std::max(m_planes, 3u), kMaxPixelsPerChunk);
    if (m_pixelsPerChunk == 0)
        return false;
    m_sourceBytesPerPixel = static_cast<unsigned>(sizeof(S)) * m_planes;
    m_destinationBytesPerPixel = static_cast<unsigned>(sizeof(D)) * 3u;
    m_sourceCapacity = SourceCapacityOf<S>();
    m_destinationCapacity = kChunkSamples * static_cast<unsigned>(sizeof(D));
    return true;
}

template <typename D, typename S>
void CConvertBuffer<D, S>::Reset() {
    m_planes = 0;
    m_pixelsPerChunk = 0;
    m_sourceBytesPerPixel = 0;
    m_destinationBytesPerPixel = 0;
    m_sourceCapacity = 0;
    m_destinationCapacity = 0;
    m_colourKind = 0;
    std::memset(m_source, 0, sizeof(m_source));
    std::memset(m_destination, 0, sizeof(m_destination));
}

template <typename D, typename S>
unsigned CConvertBuffer<D, S>::PixelsPerChunk() {
    if (!Valid())
        throw EErrorInternal;
    return m_pixelsPerChunk;
}

template <typename D, typename S>
bool CConvertBuffer<D, S>::Load(const void* source, unsigned availableBytes, unsigned pixels) {
    CheckUse(source, pixels);
    if (availableBytes == 0)
        throw EErrorInternal;
    const unsigned long long bytes = static_cast<unsigned long long>(pixels) * m_sourceBytesPerPixel;
    if (bytes > m_sourceCapacity || bytes > availableBytes)
        return false;
    std::memcpy(m_source, source, static_cast<size_t>(bytes));
    return true;
}

template <typename D, typename S>
bool CConvertBuffer<D, S>::Convert(unsigned pixels) {
    // There is no caller's pointer to test here, so this stands in for it and just the state and
    // the count are checked.
    CheckUse(this, pixels);
    if (m_colourKind != 1 && m_colourKind != 2)
        return false;
    // Each pixel's last sample must lie inside both buffers.
    const unsigned long long last = pixels - 1ull;
    // Index of the last source sample read. With RGB in 4 planes the chunk is 7500 pixels, so it
    // is 7499 * 4 + 2 = 29998, inside the 30000 samples.
    const unsigned long long lastSource = last * m_planes + (m_colourKind == 1 ? 2u : 0u);
    if (3 * last + 2 >= kChunkSamples || lastSource >= kChunkSamples)
        throw EErrorInternal;
    const unsigned planes = m_planes;
    const S* in = m_source;
    D* out = m_destination;
    if (m_colourKind == 1) {
        for (unsigned i = 0; i < pixels; ++i) {
            // Source pixels are interleaved and planes samples apart; those after the third are
            // skipped.
            const S* p = in + static_cast<size_t>(i) * planes;
            out[3 * i + 0] = Sample(p[0]);
            out[3 * i + 1] = Sample(p[1]);
            out[3 * i + 2] = Sample(p[2]);
        }
    } else {
        for (unsigned i = 0; i < pixels; ++i) {
            const D v = Sample(in[static_cast<size_t>(i) * planes]);
            out[3 * i + 0] = v;
            out[3 * i + 1] = v;
            out[3 * i + 2] = v;
        }
    }
    return true;
}

// The pointer handed out leads into the converter's own buffer, so its bytes must be used before
// the next Convert, Reset or deletion.
template <typename D, typename S>
bool CConvertBuffer<D, S>::Output(void** data, unsigned* bytes, unsigned pixels) {
    CheckUse(data, pixels);
    if (!bytes)
        throw EErrorInternal;
    const unsigned long long n = static_cast<unsigned long long>(pixels) * m_destinationBytesPerPixel;
    if (n > m_destinationCapacity)
        return false;
    *data = m_destination;
    *bytes = static_cast<unsigned>(n);
    return true;
}

// The header declares these three as extern templates, so they have to be instantiated here; a new
// sample pairing needs a line in both places.
template class CConvertBuffer<unsigned short, unsigned char>;
template class CConvertBuffer<unsigned short, unsigned short>;
template class CConvertBuffer<float, float>;

// The result still needs Init before use and belongs to the caller. A null record throws in
// ClassifyImage instead of giving null.
IConvertBuffer* CreateConverter(const ExportRecord* record) {
    switch (DepthClassOf(ClassifyImage(record))) {
    case 1:
        return new CConvertBuffer<unsigned short, unsigned char>();
    case 2:
        return new CConvertBuffer<unsigned short, unsigned short>();
    case 3:
        return new CConvertBuffer<float, float>();
    default:
        return nullptr;
    }
}

void DeleteConverter(IConvertBuffer*& converter) {
    delete converter;
    converter = nullptr;
}
