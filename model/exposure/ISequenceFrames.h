// What the sequence player reads of a series: its pictures in order, each with its weight and mask plane, at
// the size of the current mode (preview or full size by the preview-mode flag). Read only.
#pragma once

#include <QSize>
#include <QString>

#include <cstdint>

class ISequenceFrames {
  public:
    virtual ~ISequenceFrames() = default;

    virtual int SequenceFrameCount() const = 0;
    // The size every picture and plane has in the current mode.
    virtual QSize SequenceFrameSize() const = 0;
    // The buffers of the picture at the index clamped to the list; null when absent.
    virtual const uint16_t* ExposureBuffer(int index) const = 0;
    virtual const uint16_t* WeightMap(int index) const = 0;
    virtual const int16_t* MaskMap(int index) const = 0;
    virtual QString ExposureFileName(int index) const = 0;
};
