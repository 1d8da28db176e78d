// Shared set-up of the viewer tests: the widget kit's start-up, a plain palette, a temporary HOME (the
// settings folder and the undo folders live there), the recording main window and a series that tests can
// fill with sizes and pictures.
#pragma once

#include "../widgets/widgets_support.h"
#include "support/engine_fixtures.h"
#include "support/main_window_double.h"

#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/HDRStatistic.h"
#include "gui/widgets/application_cursors.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace oktest {

class ViewerTest : public WidgetKitTest {
protected:
    static void SetUpTestSuite() {
        WidgetKitTest::SetUpTestSuite();
        InitCursors();
    }
    void SetUp() override {
        WidgetKitTest::SetUp();
        ASSERT_TRUE(home_.isValid());
        oldHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toUtf8());
        ASSERT_TRUE(QDir().mkpath(CApplicationSettings::settingsFolder()));
        CApplicationSettings::instance()->previewMode = true;
        CApplicationSettings::instance()->realTimeMode = true;
    }
    void TearDown() override {
        series_.reset();
        stats_.reset();
        qputenv("HOME", oldHome_);
        WidgetKitTest::TearDown();
    }

    // The statistics object the main window would own, answered by the double.
    HDRStatistic* statistics() {
        if (!stats_) {
            stats_ = std::make_unique<HDRStatistic>(CApplicationSettings::settingsFolder());
            main_.stats = stats_.get();
        }
        return stats_.get();
    }

    // A current series of the given full and preview size with one master picture that holds no pixels.
    CExposureSeries* sizedSeries(int w, int h, int pw, int ph, const QString& name = "a.jpg", int iso = -1,
                                 const QString& model = QString()) {
        series_.reset();
        series_ = std::make_unique<CExposureSeries>();
        series_->m_iWidth = w;
        series_->m_iHeight = h;
        series_->m_iPreviewWidth = pw;
        series_->m_iPreviewHeight = ph;
        auto* e = new CExposure();
        e->m_fileName = name;
        e->m_iISO = iso;
        e->m_cameraModel = model;
        e->m_bMaster = true;
        series_->m_exposures.push_back(e);
        series_->m_pMaster = e;
        return series_.get();
    }

    QTemporaryDir home_;
    QByteArray oldHome_;
    RecordingMainWindow main_;
    std::unique_ptr<HDRStatistic> stats_;
    std::unique_ptr<CExposureSeries> series_;
};

// A pixmap of one colour.
inline QPixmap solidPixmap(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(c);
    return QPixmap::fromImage(image);
}

// What a widget paints, as an ARGB image of its size.
inline QImage rendered(QWidget* w) {
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w->render(&image);
    return image;
}

// The bounding box of the pixels of exactly that colour; empty when there is none.
inline QRect boxOf(const QImage& image, QRgb colour) {
    int x0 = image.width(), y0 = image.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] | 0xFF000000u) == (colour | 0xFF000000u)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

} // namespace oktest
