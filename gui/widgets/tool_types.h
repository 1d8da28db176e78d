// Small types every image tool view shares: the pixel buffer a view renders into, integer values kept
// inside a range and rectangles of them (label pixels), the fraction of a widget a pixel lies at, and the
// source of the picture the tools show.
#pragma once

#include "gui/widgets/ranged_values.h"

#include <QPoint>
#include <QPointF>
#include <QtGlobal>

#include <cstdint>

class QWidget;

// Scratch array of 32-bit ARGB pixels, owned by the view that renders into it.
class CPixelBuffer {
public:
    CPixelBuffer() = default;
    ~CPixelBuffer();
    CPixelBuffer(const CPixelBuffer&) = delete;
    CPixelBuffer& operator=(const CPixelBuffer&) = delete;

    // Storage for n pixels. Only when the capacity is smaller than n is it replaced by new zero-filled
    // storage; otherwise the contents are kept. Null when n is 0 and nothing was reserved, or when the
    // storage cannot be had (the buffer is then empty).
    quint32* reserve(unsigned n);
    // Frees the storage; the capacity becomes 0.
    void clear();

    unsigned capacity = 0;
    quint32* data = nullptr;
};

// An int kept inside [minimum, maximum]; a new one is 0 in [0, 0].
class CRangedInt {
public:
    // Stores v clamped into the range and returns it.
    int setValue(int v);
    // Sets the range and clamps the value into it.
    void setRange(int minimum, int maximum);

    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }

private:
    int m_value = 0;
    int m_minimum = 0;
    int m_maximum = 0;
};

class CRangedIntPoint {
public:
    CRangedInt& x() { return m_x; }
    CRangedInt& y() { return m_y; }
    const CRangedInt& x() const { return m_x; }
    const CRangedInt& y() const { return m_y; }

private:
    CRangedInt m_x;
    CRangedInt m_y;
};

// Pixel rectangle (x0, y0)-(x1, y1) of the image tools; every value stays inside its own range.
class CRangedIntRect {
public:
    CRangedIntPoint& first() { return m_first; }
    CRangedIntPoint& second() { return m_second; }
    const CRangedIntPoint& first() const { return m_first; }
    const CRangedIntPoint& second() const { return m_second; }

    int x0() const { return m_first.x().value(); }
    int y0() const { return m_first.y().value(); }
    int x1() const { return m_second.x().value(); }
    int y1() const { return m_second.y().value(); }
    // Each value clamped into its range.
    void setValues(int x0, int y0, int x1, int y1);
    // Empty when x1 - x0 <= 0 or y1 - y0 <= 0.
    bool isEmpty() const { return x1() - x0() <= 0 || y1() - y0() <= 0; }

    // x0 and x1 take [xMin, xMax], y0 and y1 take [yMin, yMax]; the values are clamped.
    void setRanges(int xMin, int xMax, int yMin, int yMax);
    // Takes the other's x0 range for x0 and x1 and its y0 range for y0 and y1, clamping.
    void copyRanges(const CRangedIntRect& other);
    // x0, y0 to their minima, x1, y1 to their maxima.
    void expandToRanges();
    // [x0, x1] becomes the range of x0 and x1, [y0, y1] that of y0 and y1.
    void lockRanges();
    // Every value to 0 clamped into its range.
    void resetValues();
    // A rectangle with outer's ranges whose values lie at the given fractions of outer (half away from zero,
    // clamped).
    static CRangedIntRect fromRelative(const CRangedIntRect& outer, const CRangedRect& relative);

private:
    CRangedIntPoint m_first;
    CRangedIntPoint m_second;
};

// The position of a label pixel as a fraction of the widget's contents rectangle; (0, 0) when that
// rectangle is empty.
QPointF ContentsFraction(const QWidget* widget, const QPoint& pixel);

// The picture the tools show: the current result as 16-bit RGB (null and 0 x 0 when there is none). The
// main window installs itself; tests install a double.
class IToolImageSource {
public:
    virtual ~IToolImageSource() = default;
    virtual uint16_t* currentResultBuffer(int& width, int& height) const = 0;
};

void SetToolImageSource(IToolImageSource* source);
IToolImageSource* ToolImageSource();
