// The shipped translations: both work (they translate the probe key) and reach the texts of the statistics
// window and the style menu under the contexts the code uses.
#include "app/statistic/HDRStatisticWindow.h"
#include "app/style/CStyleEngine.h"
#include "model/scoped_home.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>
#include <QWidget>
#include <gtest/gtest.h>

#include <ostream>

namespace {

struct LanguageCase {
    const char* locale;
    const char* title;
    const char* exit;
    const char* menu;
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.locale; }

class ShippedTranslationTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(ShippedTranslationTest, TranslatesProbeWindowAndMenuTexts) {
    const LanguageCase& c = GetParam();
    oktest::ScopedHome home;
    QTranslator translator;
    ASSERT_TRUE(translator.load(QString(OK_SHIPPED_TRANSLATIONS) + "tarvik_" + c.locale));
    EXPECT_FALSE(translator.translate("Program", "VERSION_NAME ORVANE").isEmpty());
    QCoreApplication::installTranslator(&translator);

    HDRStatisticWindow window;
    QWidget owner;
    CStyleEngine engine;
    engine.createStyleActions(&owner);
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(window.windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(window.exitButton()->text(), QString::fromUtf8(c.exit));
    EXPECT_EQ(engine.m_pStyleMenu->title(), QString::fromUtf8(c.menu));
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedTranslationTest,
                         testing::Values(LanguageCase{"de_DE", "Statistik", "Beenden", "Stile... (Stil 4)"},
                                         LanguageCase{"en_GB", "Statistics", "Close", "Styles... (Style 4)"}),
                         [](const testing::TestParamInfo<LanguageCase>& info) {
                             return std::string(info.param.locale);
                         });

} // namespace
