// The entry point and its selectors as the host sees them: calls that must touch nothing, Prepare's
// handshake, Continue, Finish, About, failing handle callbacks, balanced locks on every path, the placement of
// the About dialog, and the built module itself (its exports, its description, what it links).
#include "plugin_test_support.h"

#include "plugin/PluginDescription.h"
#include "plugin/PluginGlobals.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <new>
#include <set>

namespace {

using okhost::SimulatedHost;

class PluginSelectors : public oktest::PluginEnvTest {};

TEST_F(PluginSelectors, NullRecordDataOrResultTouchesNothing) {
    for (int16_t selector = 0; selector <= 5; ++selector) {
        for (int missing = 0; missing < 3; ++missing) {
            SimulatedHost host;
            host.setDocument(okhost::PatternDocument(okplugin::ModeRGB, 8, 3, 4, 4));
            host.armCallbacks(); // any use of a callback would count
            ExportRecord before = host.record();
            intptr_t data = 0;
            int16_t result = 99;
            void* record = selector == okplugin::SelectorAbout ? static_cast<void*>(&host.aboutRecord())
                                                              : static_cast<void*>(&host.record());
            PluginMain(selector, missing == 0 ? nullptr : record, missing == 1 ? nullptr : &data,
                       missing == 2 ? nullptr : &result);
            EXPECT_EQ(result, 99) << selector << "/" << missing;
            EXPECT_EQ(data, 0);
            EXPECT_EQ(std::memcmp(&before, &host.record(), sizeof(ExportRecord)), 0);
            EXPECT_EQ(host.handles.total(), 0);
        }
    }
}

TEST_F(PluginSelectors, PrepareHandshakeTable) {
    struct Row {
        const char* what;
        bool supports32;
        int16_t mode;
        int16_t depth;
        int32_t maxData;
        int16_t code;
        int32_t maxDataAfter;
        uint8_t using32;
    };
    using namespace okplugin;
    for (const Row& r : {Row{"no 32-bit coordinates", false, ModeRGB, 8, 2000000, ResultParameterError, 2000000, 0},
                         Row{"CMYK", true, ModeCMYK, 8, 2000000, ResultUnsupportedMode, 2000000, 0},
                         Row{"Lab", true, ModeLab, 8, 2000000, ResultUnsupportedMode, 2000000, 0},
                         Row{"small budget stays", true, ModeRGB, 8, 300000, 0, 300000, 1},
                         Row{"large budget capped", true, ModeGray32, 32, 2000000, 0, 524288, 1}}) {
        SimulatedHost host;
        host.supports32BitCoordinates = r.supports32;
        host.maxData = r.maxData;
        host.setDocument(okhost::PatternDocument(r.mode, r.depth, r.mode == ModeCMYK ? 4 : 3, 4, 4));
        EXPECT_EQ(host.call(SelectorPrepare), r.code) << r.what;
        EXPECT_EQ(host.record().maxData, r.maxDataAfter) << r.what;
        EXPECT_EQ(host.record().PluginUsing32BitCoordinates, r.using32) << r.what;
        EXPECT_EQ(host.lockDepth, 0);
    }
}

TEST_F(PluginSelectors, ContinueFinishOtherSelectorsAndTheGlobalsHandle) {
    SimulatedHost host;
    host.setDocument(okhost::PatternDocument(okplugin::ModeRGB, 8, 3, 4, 4));
    host.record().theRect32 = VRect{1, 2, 3, 4};
    EXPECT_EQ(host.call(okplugin::SelectorContinue), okplugin::ResultParameterError);
    const VRect& r = host.record().theRect32;
    EXPECT_EQ(r.top | r.left | r.bottom | r.right, 0);
    EXPECT_EQ(host.call(okplugin::SelectorFinish), 0);
    EXPECT_EQ(host.call(9), 0);
    // One handle, made on the first call and kept in the data slot; every lock unlocked.
    EXPECT_EQ(host.handles.created, 1);
    EXPECT_EQ(host.handles.disposed, 0);
    EXPECT_EQ(host.handles.locked, 3);
    EXPECT_EQ(host.handles.unlocked, 3);
    EXPECT_NE(host.dataSlot(), 0);
    auto* globals = reinterpret_cast<PluginGlobals*>(*reinterpret_cast<char**>(host.dataSlot()));
    EXPECT_EQ(globals->fileDescriptor, -1);
    EXPECT_EQ(globals->converter, nullptr);
    EXPECT_EQ(globals->exportRecord, &host.record());
}

TEST_F(PluginSelectors, AboutHandsTheTextToThePlatformLayer) {
    oktest::AboutCapture capture;
    SimulatedHost host;
    EXPECT_EQ(host.about(false), okplugin::ResultParameterError);
    EXPECT_TRUE(oktest::AboutCapture::texts().empty());
    EXPECT_EQ(host.about(true), 0);
    ASSERT_EQ(oktest::AboutCapture::texts().size(), 1u);
    const std::string& text = oktest::AboutCapture::texts()[0];
    const std::string first = "ORVANE kestova professional Plugin (" + std::to_string(sizeof(void*) * 8) + "-Bit) v1.50";
    EXPECT_EQ(text.substr(0, first.size() + 3), first + "\n\n\n");
    EXPECT_NE(text.find("\n\n\nAn Export plug-in module for Adobe Photoshop\xC2\xAE.\n\nCopyright"), std::string::npos);
    // About keeps no globals.
    EXPECT_EQ(host.handles.total(), 0);
    EXPECT_EQ(host.dataSlot(), 0);
}

// Without a dialog toolkit the standard layer writes the text to standard error and answers 0.
TEST_F(PluginSelectors, TheStandardLayerWritesTheAboutTextToStandardError) {
    SimulatedHost host;
    testing::internal::CaptureStderr();
    const int16_t code = host.about(true);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown, std::string(okplugin::kAboutText) + "\n");
}

TEST_F(PluginSelectors, FailingHandleCallbacksGiveMinus108) {
    for (int which = 0; which < 2; ++which) {
        SimulatedHost host;
        host.setDocument(okhost::PatternDocument(okplugin::ModeRGB, 8, 3, 4, 4));
        (which == 0 ? host.failNewHandle : host.failLock) = true;
        EXPECT_EQ(host.call(okplugin::SelectorPrepare), okplugin::ResultMemoryError) << which;
        EXPECT_EQ(host.dataSlot(), 0);
        EXPECT_EQ(host.lockDepth, 0);
        // A handle that could not be locked is given back.
        EXPECT_EQ(host.handles.disposed, which == 1 ? 1 : 0);
    }
    // A host without handle callbacks: the module keeps its globals in system memory.
    SimulatedHost host;
    host.withHandleProcs = false;
    host.setDocument(okhost::PatternDocument(okplugin::ModeRGB, 8, 3, 4, 4));
    EXPECT_EQ(host.call(okplugin::SelectorPrepare), 0);
    EXPECT_EQ(host.call(okplugin::SelectorFinish), 0);
    EXPECT_NE(host.dataSlot(), 0);
    EXPECT_EQ(host.handles.total(), 0);
}

// Locks and unlocks balance after every call, also after an internal error or memory that could not be had;
// the failure replaces the code, the file is closed and the converter gone, and the next export runs normally.
TEST_F(PluginSelectors, LocksBalanceAfterAnInternalError) {
    struct Row {
        const char* what;
        okplugin::ConverterHook hook;
        int16_t code;
    };
    const Row rows[] = {
        {"converter used after a reset", [](IConvertBuffer* c) { c->Reset(); }, okplugin::ResultInternalError},
        {"memory exhausted", [](IConvertBuffer*) { throw std::bad_alloc(); }, okplugin::ResultMemoryError},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        okplugin::SetConverterHook(r.hook);
        SimulatedHost host;
        host.setDocument(okhost::PatternDocument(okplugin::ModeGray16, 16, 1, 30, 3));
        host.record().theRect32 = VRect{0, 0, 0, 0};
        EXPECT_EQ(host.call(okplugin::SelectorPrepare), 0);
        EXPECT_EQ(host.call(okplugin::SelectorStart), r.code);
        okplugin::SetConverterHook(nullptr);
        EXPECT_EQ(host.lockDepth, 0);
        EXPECT_EQ(host.handles.locked, host.handles.unlocked);
        const VRect& rect = host.record().theRect32;
        EXPECT_EQ(rect.top | rect.left | rect.bottom | rect.right, 0);
        auto* globals = reinterpret_cast<PluginGlobals*>(*reinterpret_cast<char**>(host.dataSlot()));
        EXPECT_EQ(globals->fileDescriptor, -1);
        EXPECT_EQ(globals->converter, nullptr);
        // The next export on the same globals runs normally.
        EXPECT_EQ(host.exportDocument(), okplugin::ResultLaunchFailed);
        EXPECT_EQ(host.lockDepth, 0);
        EXPECT_EQ(oktest::readFileBytes(importFolder() + "/Bild.ppm"), oktest::expectedExport(host.document()));
    }
}

// The first failure of a call is the one the host sees; success codes never overwrite it.
TEST(PluginStoreResult, KeepsTheFirstFailure) {
    PluginGlobals g{};
    int16_t slot = 0;
    g.result = &slot;
    EXPECT_TRUE(StoreResult(&g, 0));
    EXPECT_EQ(slot, 0);
    EXPECT_FALSE(StoreResult(&g, okplugin::ResultWriteFailed));
    EXPECT_FALSE(StoreResult(&g, okplugin::ResultParameterError));
    EXPECT_TRUE(StoreResult(&g, 0));
    EXPECT_EQ(slot, okplugin::ResultWriteFailed);
    g.result = nullptr;
    EXPECT_THROW(StoreResult(&g, 0), EError);
}

TEST(PluginCentreDialog, PlacementTable) {
    struct Row {
        okplugin::DialogRect reference;
        int w, h, screenW, screenH, caption;
        bool systemMenu;
        int x, y;
    };
    for (const Row& r : {
             // Centred horizontally, a third down, moved left by the caption allowance.
             Row{{100, 50, 900, 650}, 300, 150, 1920, 1080, 18, true, 100 + 250 - 18, 50 + 150},
             // Without a system menu the allowance is a third smaller (18 - 6).
             Row{{100, 50, 900, 650}, 300, 150, 1920, 1080, 18, false, 100 + 250 - 12, 50 + 150},
             // A dialog larger than its reference sits at the reference's corner (less the allowance).
             Row{{10, 20, 110, 70}, 300, 150, 1920, 1080, 0, true, 10, 20},
             // Past the screen's right and bottom edges: pulled back inside.
             Row{{1800, 1000, 2400, 1400}, 300, 150, 1920, 1080, 18, true, 1620, 930},
             // A dialog larger than the screen: at 0.
             Row{{0, 0, 800, 600}, 1000, 700, 640, 480, 18, true, 0, 0},
         }) {
        const okplugin::DialogPoint p =
            okplugin::CentreDialog(r.reference, r.w, r.h, r.screenW, r.screenH, r.caption, r.systemMenu);
        EXPECT_EQ(p.x, r.x) << r.reference.left;
        EXPECT_EQ(p.y, r.y) << r.reference.left;
    }
}

// --- the built module ----------------------------------------------------------------------------------------

struct ElfFacts {
    std::set<std::string> exported; // defined global and weak symbols of the dynamic table
    std::set<std::string> needed;   // libraries it links
};

ElfFacts ReadElf(const std::string& path) {
    ElfFacts facts;
    const std::string bytes = oktest::readFileBytes(path);
    if (bytes.size() < sizeof(Elf64_Ehdr))
        return facts;
    const auto* base = reinterpret_cast<const uint8_t*>(bytes.data());
    Elf64_Ehdr eh;
    std::memcpy(&eh, base, sizeof(eh));
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        return facts;
    auto section = [&](int i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, base + eh.e_shoff + static_cast<size_t>(i) * eh.e_shentsize, sizeof(sh));
        return sh;
    };
    for (int i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        if (sh.sh_type != SHT_DYNSYM && sh.sh_type != SHT_DYNAMIC)
            continue;
        const Elf64_Shdr strings = section(static_cast<int>(sh.sh_link));
        const char* names = reinterpret_cast<const char*>(base + strings.sh_offset);
        if (sh.sh_type == SHT_DYNSYM) {
            for (size_t k = 0; k < sh.sh_size / sizeof(Elf64_Sym); ++k) {
                Elf64_Sym s;
                std::memcpy(&s, base + sh.sh_offset + k * sizeof(Elf64_Sym), sizeof(s));
                const int bind = ELF64_ST_BIND(s.st_info);
                if (s.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK))
                    facts.exported.insert(names + s.st_name);
            }
        } else {
            for (size_t k = 0; k < sh.sh_size / sizeof(Elf64_Dyn); ++k) {
                Elf64_Dyn d;
                std::memcpy(&d, base + sh.sh_offset + k * sizeof(Elf64_Dyn), sizeof(d));
                if (d.d_tag == DT_NEEDED)
                    facts.needed.insert(names + d.d_un.d_val);
            }
        }
    }
    return facts;
}

TEST(PluginModule, ExportsOnlyTheEntryAndTheDescriptionAndLinksNothingOfTheProgram) {
    const ElfFacts facts = ReadElf(OK_PLUGIN_MODULE);
    EXPECT_EQ(facts.exported, (std::set<std::string>{"PluginMain", "PluginDescription"}));
    ASSERT_FALSE(facts.needed.empty());
    for (const std::string& lib : facts.needed) {
        EXPECT_EQ(lib.find("Qt"), std::string::npos) << lib;
        EXPECT_EQ(lib.find("freeimage"), std::string::npos) << lib;
        EXPECT_EQ(lib.find("OpenCL"), std::string::npos) << lib;
    }
}

class PluginModuleLoaded : public oktest::PluginEnvTest {
  protected:
    void SetUp() override {
        PluginEnvTest::SetUp();
        module_ = ::dlopen(OK_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << ::dlerror();
    }
    void TearDown() override {
        if (module_)
            ::dlclose(module_);
        PluginEnvTest::TearDown();
    }
    void* module_ = nullptr;
};

TEST_F(PluginModuleLoaded, TheHostReadsTheDescriptionAndExportsThroughTheModule) {
    const auto* description = static_cast<const PluginDescriptionRecord*>(::dlsym(module_, "PluginDescription"));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->resourceId, 16000);
    ASSERT_EQ(description->propertyCount, 6u);
    const PluginProperty* p = description->properties;
    for (uint32_t i = 0; i < description->propertyCount; ++i) {
        EXPECT_STREQ(p[i].vendor, "8BIM");
        EXPECT_EQ(p[i].key, i + 1); // in the fixed order
    }
    EXPECT_STREQ(p[0].text, "8BEM");
    EXPECT_STREQ(p[1].text, "ORVANE kestova professional...");
    EXPECT_EQ(p[2].number, 0x00040000u);
    EXPECT_STREQ(p[3].text, "PluginMain");
    EXPECT_EQ(p[4].number, (1u << okplugin::ModeGrayScale) | (1u << okplugin::ModeRGB));
    EXPECT_STREQ(p[5].text, "in (PSHOP_ImageMode,GrayScaleMode,Gray16Mode,Gray32Mode,RGBMode,RGB48Mode,RGB96Mode)");

    // The entry the description names, found by that name.
    auto entry = reinterpret_cast<PluginEntryProc>(::dlsym(module_, p[3].text));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(::dlsym(module_, "_Z11StoreResultP13PluginGlobalss"), nullptr); // internals stay hidden
    SimulatedHost host(entry);
    okhost::Document d = okhost::PatternDocument(okplugin::ModeRGB48, 16, 4, 12001, 3);
    d.fileName = "Mein Bild.final.tif";
    host.setDocument(d);
    EXPECT_EQ(host.exportDocument(), okplugin::ResultLaunchFailed);
    EXPECT_EQ(host.lockDepth, 0);
    EXPECT_EQ(oktest::readFileBytes(importFolder() + "/Mein_Bild_final.ppm"), oktest::expectedExport(d));
}

} // namespace
