/*
 * Fills the constant table of properties that tells the host about the module, and exports one
 * record pointing to it, with the count computed from the table's size.
 */
#include "plugin/PluginDescription.h"

#include "plugin/PluginHost.h"

namespace {

// Mode n becomes bit n: gray scale (1) and RGB (3) combine to 2 + 8 = 10.
constexpr uint32_t kModeBit(int mode) { return uint32_t(1) << mode; }

const PluginProperty kProperties[] = {
    {"8BIM", PluginPropertyKind, 0, "8BEM"},
    {"8BIM", PluginPropertyName, 0, "ORVANE kestova professional..."},
    {"8BIM", PluginPropertyVersion, 0x00040000u, nullptr},
    {"8BIM", PluginPropertyEntryPoint, 0, "PluginMain"},
    {"8BIM", PluginPropertySupportedModes, kModeBit(okplugin::ModeGrayScale) | kModeBit(okplugin::ModeRGB), nullptr},
    {"8BIM", PluginPropertyEnableCondition, 0,
     "in (PSHOP_ImageMode,GrayScaleMode,Gray16Mode,Gray32Mode,RGBMode,RGB48Mode,RGB96Mode)"},
};

} // namespace

extern "C" const PluginDescriptionRecord PluginDescription = {
    16000, static_cast<uint32_t>(sizeof(kProperties) / sizeof(kProperties[0])), kProperties};
