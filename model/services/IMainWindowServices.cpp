#include "model/services/IMainWindowServices.h"

namespace {
IMainWindowServices g_defaults;
IMainWindowServices* g_installed = nullptr;
} // namespace

IMainWindowServices* IMainWindowServices::current() {
    return g_installed ? g_installed : &g_defaults;
}

IMainWindowServices* IMainWindowServices::install(IMainWindowServices* services) {
    IMainWindowServices* previous = g_installed;
    g_installed = services;
    return previous;
}

bool IMainWindowServices::installed() {
    return g_installed != nullptr;
}
