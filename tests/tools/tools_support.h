// Shared set-up of the tool tests: the widget kit, a result-picture double and a dialog double that hosts the
// geometry view at the painter's size and records the shapes' signals.
#pragma once

#include "../widgets/widgets_support.h"

#include "gui/tools/geometry.h"
#include "gui/widgets/tool_types.h"

#include <QWidget>

#include <vector>

namespace oktest {

// A 16-bit RGB gradient of the given size as the current result.
class ResultPictureDouble : public IToolImageSource {
public:
    ResultPictureDouble(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 3) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint16_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 3];
                p[0] = uint16_t(x * 65535 / std::max(1, w - 1));
                p[1] = uint16_t(y * 65535 / std::max(1, h - 1));
                p[2] = 20000;
            }
    }
    uint16_t* currentResultBuffer(int& w, int& h) const override {
        w = width;
        h = height;
        return const_cast<uint16_t*>(pixels.data());
    }
    int width, height;
    std::vector<uint16_t> pixels;
};

class GeometryOwnerDouble : public QWidget, public IGeometryLabelOwner {
    Q_OBJECT
public:
    GeometryOwnerDouble() {
        label = new CGeometryLabel(this);
        label->setFixedSize(1344, 756);
        label->move(0, 0);
        setFixedSize(1344, 756);
        connect(label, &_gui::CBaseLabel::SigUpdate, label, &CGeometryLabel::updateView);
    }
    bool isMouseInside() const override { return inside; }
    int displayMode() const override { return mode; }
    float displayStrength() const override { return strength; }

    CGeometryLabel* label;
    bool inside = true;
    int mode = 2;
    float strength = 0.5f;
    int geometryUpdates = 0;
    int selectionChanges = 0;

public slots:
    void OnUpdateGeometry() { ++geometryUpdates; }
    void OnSelectionChanged() { ++selectionChanges; }
};

} // namespace oktest
