// The layout of a TIFF's pixels as the library's TIFF reader sizes it, checked before the library decodes.
//
// The reader derives its picture's type and size from a directory's fields (photometric interpretation, bits
// and samples per pixel, planar configuration, sample format, tiles) and then copies the samples by sizes it
// derives again from the same fields on another road. For some combinations the two do not agree: a copy
// with a pixel size it has no case for (an assertion that ends the program), a step of zero bytes (a loop
// that never ends), a colour table written into a picture that has none, samples or rows wider than the
// picture's (written past it, or, where a row's padding takes them, into the neighbouring pixels). This check
// reads the directories the reader decodes with libtiff, as the reader does, and names the first combination
// whose sizes disagree; layouts the reader itself refuses pass, so that its own answer stands.
#pragma once

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <vector>

// A block of pixels the reader allocates besides its picture: a TIFF's thumbnail, which it decodes, pixels
// and all, with every load, also one of the header alone (the directory after the first where the first names
// an Exif directory, else the first sub-directory), and the buffer of one tile, which it allocates and clears
// for every tile of a tiled directory.
struct MP_TiffBlock {
    uint32_t width = 0, height = 0;
    unsigned bytesPerPixel = 0;
};

// nullptr when every directory the reader decodes (the first, and its thumbnail's) has sizes that agree;
// else a short console text naming what does not. The largest block a load with pixels allocates goes to
// `withPixels`, the largest a load of the header alone allocates (the thumbnail's) to `withoutPixels`. A
// file libtiff cannot read gives nullptr and no blocks: the reader then refuses it itself.
const char* MP_TiffLayoutProblem(QIODevice& file, MP_TiffBlock* withPixels, MP_TiffBlock* withoutPixels);

// The Photoshop image resources of the first directory (field 34377) as libtiff hands them to the reader,
// which walks them for a thumbnail with every load, and the offset in the file where they lie byte for byte
// (-1 where they do not: a field type that libtiff converts). False where the directory holds none.
struct MP_TiffPhotoshop {
    QByteArray bytes;
    int64_t at = -1;
};
bool MP_TiffPhotoshopResources(QIODevice& file, MP_TiffPhotoshop* found);
