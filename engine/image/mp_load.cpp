#include "engine/image/mp_load.h"

#include <QFile>

namespace {

// An unsigned number of `bytes` bytes at `at`; 0 when the bytes are not there.
uint64_t number(const QByteArray& b, int at, int bytes, bool little) {
    if (at < 0 || at + bytes > b.size())
        return 0;
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        const uint64_t byte = static_cast<uint8_t>(b[at + (little ? bytes - 1 - i : i)]);
        v = (v << 8) | byte;
    }
    return v;
}

// Bytes of one value of a TIFF field type; 0 for an unknown type.
int typeSize(unsigned type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
        return 8;
    default:
        return 0;
    }
}

// Whether the IPTC datasets of a block fit it: each starts with the marker 0x1C, record and tag, and a
// two-byte length that ends inside the block. Anything after the datasets that does not start with the
// marker ends the walk (padding), as it does for the library.
bool datasetsFit(const QByteArray& block) {
    const int64_t len = block.size();
    int64_t pos = 0;
    while (pos < len && static_cast<uint8_t>(block[static_cast<int>(pos)]) == 0x1C) {
        if (pos + 5 > len)
            return false;
        const uint64_t declared = number(block, static_cast<int>(pos) + 3, 2, false);
        if (declared & 0x8000u) // extended length form
            return false;
        pos += 5 + static_cast<int64_t>(declared);
        if (pos > len)
            return false;
    }
    return true;
}

} // namespace

int64_t MP_TiffIptcCountToClear(QIODevice& file, int* countWidth) {
    const int64_t size = file.size();
    const auto read = [&file](int64_t offset, int64_t n) -> QByteArray {
        if (offset < 0 || n < 0 || !file.seek(offset))
            return QByteArray();
        return file.read(n);
    };
    constexpr unsigned kIptcTag = 33723;
    const QByteArray head = read(0, 16);
    if (head.size() < 8)
        return -1;
    const bool little = head.startsWith("II");
    if (!little && !head.startsWith("MM"))
        return -1;
    const uint64_t version = number(head, 2, 2, little);
    const bool big = version == 43;
    if (version != 42 && !(big && head.size() >= 16))
        return -1;
    const int offsetBytes = big ? 8 : 4;
    if (countWidth)
        *countWidth = offsetBytes;
    const int64_t ifd = static_cast<int64_t>(number(head, big ? 8 : 4, offsetBytes, little));
    const int entryCountBytes = big ? 8 : 2;
    const int entryBytes = big ? 20 : 12;
    if (ifd < 0 || ifd + entryCountBytes > size)
        return -1;
    const uint64_t entries = number(read(ifd, entryCountBytes), 0, entryCountBytes, little);
    if (entries == 0 || entries > 65535)
        return -1;
    const QByteArray table = read(ifd + entryCountBytes, static_cast<int64_t>(entries) * entryBytes);
    for (uint64_t i = 0; i < entries && static_cast<int64_t>(i + 1) * entryBytes <= table.size(); ++i) {
        const int e = static_cast<int>(i) * entryBytes;
        if (number(table, e, 2, little) != kIptcTag)
            continue;
        const int64_t countAt = ifd + entryCountBytes + e + 4;
        const int unit = typeSize(static_cast<unsigned>(number(table, e + 2, 2, little)));
        const uint64_t count = number(table, e + 4, offsetBytes, little);
        if (count == 0)
            return -1; // already skipped by the library
        if (unit == 0 || count > static_cast<uint64_t>(size))
            return countAt;
        const int64_t bytes = static_cast<int64_t>(count) * unit;
        if (bytes > size)
            return countAt;
        const int64_t at =
            bytes <= offsetBytes
                ? countAt + offsetBytes
                : static_cast<int64_t>(number(table, e + 4 + offsetBytes, offsetBytes, little));
        if (at < 0 || at > size - bytes)
            return countAt;
        const QByteArray block = read(at, bytes);
        if (block.size() != bytes || !datasetsFit(block))
            return countAt;
        return -1;
    }
    return -1;
}

FIBITMAP* MP_LoadBitmap(FREE_IMAGE_FORMAT fif, const char* path, int flags) {
    if (fif != FIF_TIFF)
        return FreeImage_Load(fif, path, flags);
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return FreeImage_Load(fif, path, flags); // the library reports what it can
    int countBytes = 4;
    const int64_t countAt = MP_TiffIptcCountToClear(file, &countBytes);
    if (countAt < 0) {
        file.close();
        return FreeImage_Load(fif, path, flags);
    }
    // The library's memory streams hold at most 4 GB.
    const qint64 size = file.size();
    if (size > qint64(0xFFFFFFFFu) || !file.seek(0))
        return nullptr;
    QByteArray bytes = file.readAll();
    file.close();
    if (bytes.size() != size || countAt + countBytes > size)
        return nullptr;
    // A count of 0 makes the library skip the entry.
    for (int i = 0; i < countBytes; ++i)
        bytes[static_cast<qsizetype>(countAt) + i] = 0;
    FIMEMORY* memory =
        FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    if (!memory)
        return nullptr;
    FIBITMAP* bitmap = FreeImage_LoadFromMemory(fif, memory, flags);
    FreeImage_CloseMemory(memory);
    return bitmap;
}
