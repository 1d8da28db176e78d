// Every kernel of the name table as a user first meets it: the slots a new instance of its operator takes from
// the shipped description (cleared, with layer "normal" at 100 % before the masks, for a kernel no description
// carries), the generated texture files in the registry, each kernel's own pixel sizes. Each run through the
// kernel runner on the CPU gives the same bytes for 1, 2 and 16 tasks and returns 0, except the kernels whose
// textures no generated file fills (the overlays, the dust sheets, the stones, the aperture and the moon): they
// return -1 and leave the picture as it was.
#include "startup_support.h"

#include "support/engine_fixtures.h"
#include "support/widget_host_double.h"

#include "engine/mp_catalogue.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "pipeline/CPostProcessing.h"
#include "program/HDRMainWindow.h"

#include <QDomDocument>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kW = 64;
constexpr int kH = 48;

// The shipped description with every operator offered, so that the dock makes an instance of each, hidden and
// newer ones included, exactly as it makes the offered ones.
QString everyOperatorOffered(const QString& folder) {
    QFile in(QString::fromLatin1(HDRPostProcessingDockWidget::kDescriptionPath));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(&in));
    for (QDomElement op = doc.documentElement().firstChildElement("operator"); !op.isNull();
         op = op.nextSiblingElement("operator")) {
        op.setAttribute("visible", "1");
        op.setAttribute("version", "1");
    }
    const QString path = folder + "/PPOperators.xml";
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    const QByteArray bytes = doc.toByteArray();
    EXPECT_EQ(out.write(bytes), bytes.size());
    return path;
}

// The record of each kernel: the header callers outside the pipeline give, then the slots of a new instance.
std::map<std::string, std::unique_ptr<Params>> describedRecords(const std::vector<std::string>& names) {
    QTemporaryDir folder;
    WidgetHost::setStyleSheetResolver(&oktest::plainPalette);
    QMainWindow window;
    auto* dock = new HDRPostProcessingDockWidget("Expertenmodus", &window, {}, everyOperatorOffered(folder.path()));
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    CPostProcessing stack;
    dock->loadPostProcessing(&stack);
    for (QListWidgetItem* item : dock->m_arrFilterItems)
        dock->addNewOperator(item);
    EXPECT_EQ(stack.m_operators.size(), 140u) << "every description makes an instance";

    std::map<std::string, std::unique_ptr<Params>> records;
    for (const std::string& name : names) {
        auto p = oktest::zeroParams();
        MP_ClearParamsStandardHeader(p.get());
        records[name] = std::move(p);
    }
    for (const SOperator& op : stack.m_operators) {
        const auto it = records.find(op.Kernel.toStdString());
        if (it == records.end())
            continue; // Superquadric: described, not computed
        Params& p = *it->second;
        EXPECT_LE(op.parameters.size(), size_t(MP_MAX_PARAMETER)) << it->first;
        for (size_t k = 0; k < op.parameters.size() && k < size_t(MP_MAX_PARAMETER); ++k)
            std::copy(std::begin(op.parameters[k].pfValues), std::end(op.parameters[k].pfValues), p.p[k]);
    }
    // A kernel no description carries: cleared slots, layer "normal" at 100 % before its geometry slot.
    for (auto& [name, p] : records) {
        const bool described = std::any_of(stack.m_operators.begin(), stack.m_operators.end(),
                                           [&](const SOperator& op) { return op.Kernel.toStdString() == name; });
        const int geometry = MP_GetGeometrySlot(name.c_str());
        if (!described && geometry > 0) {
            p->p[geometry - 1][0] = 0.0f;
            p->p[geometry - 1][1] = 100.0f;
        }
    }
    dock->loadPostProcessing(nullptr);
    WidgetHost::setStyleSheetResolver({});
    return records;
}

// Every generated texture file in the registry, loaded as the program loads them.
void loadGeneratedTextures() {
    oktest::ScopedCurrentFolder folder;
    ASSERT_TRUE(QFile::link(QStringLiteral(OK_PROGRAM_DIR "/textures"), folder.path() + "/textures"));
    MP_FreeTextures();
    for (int slot = 2; slot <= 45; ++slot)
        MP_UI_SetTextureWanted(slot, 1);
    oktest::captureStdout([] { HDRMainWindow::loadTextures(); });
    ASSERT_NE(MP_GetTextureData(45), nullptr) << "the generated textures are loaded";
}

// The kernels whose texture slots the program's generated files leave empty.
const std::set<std::string> kWithoutTheirTextures = {
    "MP_calcPixelBokehBlur",         "MP_calcPixelMoon",
    "MP_calcPixelStructureTone",     "MP_calcPixelStructureDust",
    "MP_calcPixelStructureLight",    "MP_calcPixelStructureDouble",
    "MP_calcPixelStructureFilmframe", "MP_calcPixelStructureProjection",
    "MP_calcPixelStructureVignette", "MP_calcPixelStructureStone"};

TEST(EveryKernelDescribed, RunsWithTheDescriptionsDefaultsAndTheGeneratedTextures) {
    std::vector<std::string> names;
    for (int i = 0; i < MP_KernelTableSize(); ++i)
        names.push_back(MP_KernelTable()[i].name);
    ASSERT_EQ(names.size(), 169u);
    const auto records = describedRecords(names);

    const std::vector<uint16_t> picture = oktest::patternImage(kW, kH, 23);
    std::map<std::string, std::vector<uint16_t>> reference;
    for (int tasks : {1, 2, 16}) {
        oktest::initEngine(tasks);
        loadGeneratedTextures();
        MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
        for (const std::string& name : names) {
            int srcBpp = 6, dstBpp = 6;
            oktest::kernelPixelSizes(name, srcBpp, dstBpp);
            std::vector<uint16_t> src(picture.begin(), picture.begin() + size_t(kW) * kH * srcBpp / 2);
            std::vector<uint16_t> dst = dstBpp == 6 ? src : std::vector<uint16_t>(size_t(kW) * kH, 0xBEEF);
            Params p = *records.at(name); // a kernel may write into its record
            MP_SetRandomSeed(4711);
            testing::internal::CaptureStdout();
            const int r = OpenCLManager::instance()->executeKernel(name.c_str(), kW, kH, src.data(), dst.data(),
                                                                   srcBpp, dstBpp, &p, -1, 0.0f, 1.0f);
            testing::internal::GetCapturedStdout();
            const bool textureless = kWithoutTheirTextures.count(name) > 0;
            EXPECT_EQ(r, textureless ? -1 : 0) << name << " with " << tasks << " tasks";
            if (textureless) {
                EXPECT_TRUE(dst == src) << name << " leaves the picture";
            }
            if (tasks == 1) {
                reference[name] = dst;
            } else {
                EXPECT_TRUE(dst == reference[name]) << name << " with " << tasks << " tasks";
            }
        }
    }
    MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
    MP_FreeTextures();
    for (int slot = 0; slot < MP_TEXTURE_SLOTS; ++slot)
        MP_UI_SetTextureWanted(slot, 0);
    oktest::initEngine(4);
}

} // namespace
