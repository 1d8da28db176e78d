// Doubles of the post-processing dock's neighbours for the editing and shared-settings tests: the presets
// dock, the preview, the geometry painter and the texture chooser, each installed for its lifetime, and a
// click through the dock's window.
#pragma once

#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/operators/post_processing_links.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "gui/widgets/hdrslider.h"
#include "model/services/CApplicationSettings.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace oktest {

// One log that several doubles write into, so that a test sees the order of their calls.
struct CallLog {
    QStringList calls;
};

class PresetsDockDouble : public IPresetsDockLink {
public:
    explicit PresetsDockDouble(CallLog* log) : m_log(log) {
        m_previous = g_pPresetsDock;
        g_pPresetsDock = this;
    }
    ~PresetsDockDouble() override { g_pPresetsDock = m_previous; }
    PresetsDockDouble(const PresetsDockDouble&) = delete;
    PresetsDockDouble& operator=(const PresetsDockDouble&) = delete;

    void stopPreviews() override { add("stopPreviews"); }
    void updateAllPresets(bool restart) override {
        add(QString("updateAllPresets(%1)").arg(restart ? "true" : "false"));
    }
    void setFilmType(int index) override { add(QString("setFilmType(%1)").arg(index)); }
    void setGreyScale(float color, float saturation) override {
        add(QString("setGreyScale(%1, %2)").arg(color, 0, 'f', 4).arg(saturation, 0, 'f', 4));
    }
    void setStructureDetection(int type, float v0, float v1, float v2, float v3, float v4, bool flag, int c0, int c1,
                               int c2, int c3) override {
        add(QString::asprintf("setStructureDetection(%d, %g, %g, %g, %g, %g, %s, 0x%06X, 0x%06X, 0x%06X, 0x%06X)", type,
                              double(v0), double(v1), double(v2), double(v3), double(v4), flag ? "true" : "false",
                              unsigned(c0), unsigned(c1), unsigned(c2), unsigned(c3)));
    }

    // When set, each entry ends in a blank and what it returns (the state the test wants to see per call).
    std::function<QString()> stamp;

private:
    void add(const QString& call) { m_log->calls << (stamp ? call + " " + stamp() : call); }

    CallLog* m_log;
    IPresetsDockLink* m_previous = nullptr;
};

// The preview: its mode button switches the program's preview mode, as the real button does.
class PreviewDouble : public IPreviewLink {
public:
    PreviewDouble() { HDRPostProcessingDockWidget::setPreview(this); }
    ~PreviewDouble() override { HDRPostProcessingDockWidget::setPreview(nullptr); }
    PreviewDouble(const PreviewDouble&) = delete;
    PreviewDouble& operator=(const PreviewDouble&) = delete;

    void togglePreviewMode() override {
        ++toggles;
        CApplicationSettings* s = CApplicationSettings::instance();
        s->previewMode = !s->previewMode;
    }
    void setPlaybackText(const QString& text) override { captions << text; }

    int toggles = 0;
    QStringList captions;
};

class PainterDouble : public IGeometryPainterLink {
public:
    PainterDouble() { HDRPostProcessingDockWidget::setGeometryPainter(this); }
    ~PainterDouble() override { HDRPostProcessingDockWidget::setGeometryPainter(nullptr); }
    PainterDouble(const PainterDouble&) = delete;
    PainterDouble& operator=(const PainterDouble&) = delete;

    void exec(HDRPositionPicker* picker, const QString& title) override {
        pickers.push_back(picker);
        titles << title;
        previewModeDuring.push_back(CApplicationSettings::instance()->previewMode);
        if (onExec)
            onExec(picker);
    }

    std::vector<HDRPositionPicker*> pickers;
    QStringList titles;
    std::vector<bool> previewModeDuring;
    std::function<void(HDRPositionPicker*)> onExec;
};

class StencilDouble : public IStencilPainterLink {
public:
    StencilDouble() { HDRPostProcessingDockWidget::setStencilPainter(this); }
    ~StencilDouble() override { HDRPostProcessingDockWidget::setStencilPainter(nullptr); }
    StencilDouble(const StencilDouble&) = delete;
    StencilDouble& operator=(const StencilDouble&) = delete;

    void exec() override {
        ++runs;
        if (onExec)
            onExec();
    }

    int runs = 0;
    std::function<void()> onExec;
};

class AnimationDouble : public IAnimationLink {
public:
    AnimationDouble() { HDRPostProcessingDockWidget::setAnimation(this); }
    ~AnimationDouble() override { HDRPostProcessingDockWidget::setAnimation(nullptr); }
    AnimationDouble(const AnimationDouble&) = delete;
    AnimationDouble& operator=(const AnimationDouble&) = delete;

    void saveWebAnimation(int quality, const QString& author, const QString& title) override {
        calls << QString("web %1 %2 %3").arg(quality).arg(author, title);
    }
    void saveAnimationVideo(int quality, const QString& author, const QString& title) override {
        calls << QString("video %1 %2 %3").arg(quality).arg(author, title);
    }

    QStringList calls;
};

class TextureDouble : public ITextureSelectorLink {
public:
    TextureDouble() { HDRPostProcessingDockWidget::setTextureSelector(this); }
    ~TextureDouble() override { HDRPostProcessingDockWidget::setTextureSelector(nullptr); }
    TextureDouble(const TextureDouble&) = delete;
    TextureDouble& operator=(const TextureDouble&) = delete;

    int selectFor(HDRSlider* slider) override {
        sliders.push_back(slider);
        return answer;
    }

    int answer = -1;
    std::vector<HDRSlider*> sliders;
};

// A left click on the middle of a widget, through its top-level window, after scrolling the dock to it.
inline void clickThroughWindow(HDRPostProcessingDockWidget* dock, QWidget* w) {
    dock->scrollArea()->ensureWidgetVisible(w);
    QCoreApplication::processEvents();
    QWidget* top = w->window();
    const QPoint at = w->mapTo(top, w->rect().center());
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

// Sets the preview mode for a scope and puts the old one back.
class PreviewModeGuard {
public:
    explicit PreviewModeGuard(bool on) : m_was(CApplicationSettings::instance()->previewMode) {
        CApplicationSettings::instance()->previewMode = on;
    }
    ~PreviewModeGuard() { CApplicationSettings::instance()->previewMode = m_was; }
    PreviewModeGuard(const PreviewModeGuard&) = delete;
    PreviewModeGuard& operator=(const PreviewModeGuard&) = delete;

private:
    bool m_was;
};

} // namespace oktest
