// A contact sheet for a look by eye: every kernel of the colour, drawing, smoothing, lens-blur, warp, texture
// and overlay families over a photograph at its operator defaults (read from the operator descriptions), the
// CPU road and the device road side by side. Runs only when OK_CONTACT_PHOTO names a photograph,
// OK_CONTACT_OPERATORS the operator descriptions (resources/operators/PPOperators.xml) and OK_CONTACT_SHEET the
// PNG to write.
#include "test_opencl_tone_support.h"
#include "test_texture_support.h"

#include "support/rgb16_grab.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QXmlStreamReader>

#include <map>
#include <memory>
#include <string>

namespace {

using namespace oktest::ocl;

// The records of every operator description at its defaults, by kernel name.
std::map<std::string, Params> defaultRecords(const QString& path) {
    std::map<std::string, Params> out;
    QFile file(path);
    // A file that cannot be opened gives an empty map, so the caller's first kernel lookup fails
    // by name instead of drawing an empty sheet.
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    Params* p = nullptr;
    int slot = 0;
    // Reads an attribute of the element the reader stands on, so it must be called before the next
    // read. An absent or unparsable attribute counts as 0.
    const auto num = [&xml](const char* name) { return xml.attributes().value(QLatin1String(name)).toFloat(); };
    while (!xml.atEnd()) {
        // False also comes at a closing tag, where the loop goes on to reach siblings and outer
        // levels. A malformed file makes atEnd true, which keeps the records read so far.
        if (!xml.readNextStartElement())
            continue;
        const QStringView tag = xml.name();
        if (tag == QLatin1String("operator")) {
            const std::string kernel = xml.attributes().value(QLatin1String("kernel")).toString().toStdString();
            // Map nodes do not move on later insertions, so the pointer stays valid while the
            // operator's children are read. A kernel named twice starts again from the base
            // record, and the last description wins.
            p = &out[kernel];
            *p = *tone::baseParams();
            // Clears what the base record holds in each slot's second value, so a slider, which
            // writes only the first, leaves 0 there.
            for (auto& s : p->p)
                s[1] = 0.0f;
            slot = 0;
            continue;
        }
        if (!p)
            continue;
        if (tag == QLatin1String("slider")) {
            p->p[slot][0] = num("default");
        } else if (tag == QLatin1String("position")) {
            p->p[slot][0] = num("x");
            p->p[slot][1] = num("y");
        } else if (tag == QLatin1String("color")) {
            tone::colour(p, slot, num("r"), num("g"), num("b"));
        } else if (tag == QLatin1String("line")) {
            p->p[slot][0] = num("x1");
            p->p[slot][1] = num("y1");
            p->p[slot][2] = num("x2");
            p->p[slot][3] = num("y2");
        } else if (tag == QLatin1String("spline")) {
            // Six equal heights make a flat curve at the default.
            const float y = num("default");
            tone::curve(p, slot, {y, y, y, y, y, y});
        } else if (tag == QLatin1String("combo")) {
            p->p[slot][0] = 0.0f;
            p->p[slot][1] = 100.0f;
        } else if (tag != QLatin1String("geometry")) {
            continue;
        }
        ++slot;
    }
    return out;
}

// Suffixes of MP_calcPixel, in the order of the cells. Each needs an operator description under
// its full kernel name, or the test stops there.
const char* const kFamilies[] = {
    "Yeartime", "Polfilter", "WeighedBW", "HistogramEqualize", "C64", "Popart", "Psycho", "Border", "Negative",
    "Sepia", "GammaColor", "ColorBalance", "LocalWhitebalance", "ChromaticAberration", "ComicPaint",
    "PencilPaint", "Painting", "Oelbild", "Bubble", "DeNoiseVariance", "DeNoiseMinMax", "DeNoiseIterative",
    "ChannelSmooth", "ImageSmooth", "VeilingGlare", "ColorSmooth", "SkySmooth", "Focus", "Erode", "Dilate",
    "Doppler", "RemoveArtifacts", "SoftContrast", "SoftRGBContrast", "NeonLight", "TiltShift", "TiltFog",
    "TiltColor", "BokehBlur", "Rotate", "Horizon", "AddFrame", "Perspective", "Twirl", "Magnet", "Airbag",
    "WaveDistort", "Warp", "DirBlur", "DirSharpen", "RadialBlur", "StructureMetal", "GlasStruct",
    "StructureCloth", "StructureCrack", "StructurePaper", "StructurePuzzle", "StructureStone", "Cubify",
    "StructureDust", "LightTuner", "WaxPaint", "Plastics", "SoftRelief", "AddReflector", "Stars", "Moon",
    "StructureTone", "StructureLight", "StructureDouble", "StructureFilmframe", "StructureProjection",
    "StructureVignette", "LensFlare", "Rain", "Snow", "AirBubbles", "SoapBubbles", "Regenbogen", "PolarLight"};

class OpenCLContactSheet : public OpenCLTest {};

} // namespace

// The roads are not compared here: the test checks only each run's result code and that the sheet
// is saved.
TEST_F(OpenCLContactSheet, EveryKernelOnAPhotographCPUAndDevice) {
    const QString photoPath = qEnvironmentVariable("OK_CONTACT_PHOTO");
    const QString sheetPath = qEnvironmentVariable("OK_CONTACT_SHEET");
    const QString operators = qEnvironmentVariable("OK_CONTACT_OPERATORS");
    if (photoPath.isEmpty() || sheetPath.isEmpty() || operators.isEmpty())
        GTEST_SKIP() << "OK_CONTACT_PHOTO, OK_CONTACT_OPERATORS and OK_CONTACT_SHEET name no photograph, "
                        "descriptions and sheet";
    // The labels need the font database, which a GUI application object brings.
    std::unique_ptr<QGuiApplication> app;
    int argc = 1;
    char name[] = "engine_tests";
    char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is reused; the check below
    // fails if that one is not a GUI application.
    if (!QCoreApplication::instance())
        app = std::make_unique<QGuiApplication>(argc, argv);
    ASSERT_TRUE(qobject_cast<QGuiApplication*>(QCoreApplication::instance())) << "QT_QPA_PLATFORM=offscreen";
    QImage photo(photoPath);
    ASSERT_FALSE(photo.isNull()) << photoPath.toStdString();
    // Taken before the photograph is shrunk: a width of 3200 gives 0.1, which later scales the
    // kernels' preview factor to the small picture.
    const float scale = 320.0f / static_cast<float>(photo.width());
    photo = photo.scaledToWidth(320, Qt::SmoothTransformation);
    const int w = photo.width(), h = photo.height();
    const std::vector<uint16_t> src = oktest::rgb16Pixels(photo);
    texturetest::putAllTextures();
    for (int slot : {110, 133, 140, 171, 240, 260, 280, 291, 300, 323, 340, 345})
        texturetest::putBumps(slot, 64, 48);
    texturetest::putBumps(32, 576, 640);
    for (int k = 0; k < 6; ++k)
        texturetest::putBumps(40 + k, 64, 64);

    const auto records = defaultRecords(operators);
    const int columns = 4, label = 16, gap = 6;
    const int cellW = 2 * w + gap, cellH = h + label;
    const int count = static_cast<int>(std::size(kFamilies));
    // The row count rounds up: 80 kernels in 4 columns give (80 + 3) / 4 = 20 rows.
    QImage sheet(columns * (cellW + gap), ((count + columns - 1) / columns) * (cellH + gap), QImage::Format_RGB32);
    sheet.fill(Qt::darkGray);
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    for (int i = 0; i < count; ++i) {
        const std::string name = std::string("MP_calcPixel") + kFamilies[i];
        const auto found = records.find(name);
        ASSERT_NE(found, records.end()) << name;
        Params p = found->second;
        p.previewscalingfactor = scale;
        // Kernel 5 falls in column 1, row 1, so its cell starts at x = 646 + 6 = 652.
        const int x0 = (i % columns) * (cellW + gap), y0 = (i / columns) * (cellH + gap);
        int road = 0;
        for (int mode : {MP_CALCMODE_CPU, MP_CALCMODE_OPENCL_CPU}) {
            MP_UI_SetCalcForceMode(mode);
            // Each road gets fresh buffers and its own record, so nothing the CPU run writes
            // reaches the device run. The output starts as the photograph, so pixels a kernel
            // leaves unwritten show the source.
            std::vector<uint16_t> in = src, out = src;
            Params copy = p;
            // Results down to -1 are accepted; a lower one is reported, but the picture is still
            // drawn and the loop goes on.
            EXPECT_GE(run(name.c_str(), w, h, in.data(), out.data(), &copy).result, -1) << name;
            painter.drawImage(x0 + road * (w + gap), y0 + label, oktest::rgb16Image(out.data(), w, h));
            ++road;
        }
        painter.drawText(x0 + 2, y0 + label - 4, QString::fromLatin1(kFamilies[i]) + "  CPU | device");
    }
    painter.end();
    // The image format follows the path's suffix, and an unwritable path fails the test.
    EXPECT_TRUE(sheet.save(sheetPath));
}
