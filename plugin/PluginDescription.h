// The module's description, read by the host before it loads the module: what kind of module it is, the menu
// text, the interface version, the entry point, the image modes it serves and the host's enable condition.
// One exported constant record; its properties stand in a fixed order, each under the vendor code "8BIM".
#pragma once

#include <cstdint>

extern "C" {

enum PluginPropertyKey : uint32_t {
    PluginPropertyKind = 1,            // text: the module kind, "8BEM" for an export module
    PluginPropertyName = 2,            // text: the menu text
    PluginPropertyVersion = 3,         // number: the interface version
    PluginPropertyEntryPoint = 4,      // text: the name of the entry point
    PluginPropertySupportedModes = 5,  // number: bit n set when image mode n is served
    PluginPropertyEnableCondition = 6, // text: the host's expression that enables the menu item
};

struct PluginProperty {
    char vendor[5]; // "8BIM"
    uint32_t key;   // a PluginPropertyKey
    uint32_t number;
    const char* text; // null for number properties
};

struct PluginDescriptionRecord {
    int32_t resourceId; // 16000
    uint32_t propertyCount;
    const PluginProperty* properties;
};

__attribute__((visibility("default"))) extern const PluginDescriptionRecord PluginDescription;

} // extern "C"
