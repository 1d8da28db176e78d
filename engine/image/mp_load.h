// Opening a picture file through FreeImage.
//
// The library copies each dataset of a TIFF's IPTC block by the length the dataset declares, without
// checking it against the end of the block: a block whose last dataset claims more bytes than the block has
// would be read past its buffer (and the bytes behind it would land in the picture's metadata, and from there
// in every file saved with it as master). Such a TIFF is opened from a copy in memory in which the IPTC entry
// has a count of 0, so the library skips it: the picture opens, only its broken IPTC block is dropped. Every
// other file, and every TIFF with a sound block, opens directly.
#pragma once

#include <FreeImage.h>

#include <QIODevice>

#include <cstdint>

// FreeImage_Load with the check above. path is in the file system's encoding (QFile::encodeName).
FIBITMAP* MP_LoadBitmap(FREE_IMAGE_FORMAT fif, const char* path, int flags);

// Where the count of the IPTC entry of the first directory of a TIFF lies (its byte offset in the file) when
// that entry must be skipped: its datasets run past the block, a dataset header is cut off, a dataset uses
// the extended length form, its type is unknown, or the block lies outside the file. -1 when the file has no
// such entry or is no TIFF. `file` is open for reading; its position is left anywhere. countWidth receives
// the width of the count field (4, or 8 in a BigTIFF).
int64_t MP_TiffIptcCountToClear(QIODevice& file, int* countWidth = nullptr);
