/*
 * Construction enters an object into a static table and destruction takes it out, so saveAll and
 * loadAll walk the table without being handed a list.
 */
#include "model/project/IProject.h"

IProject* IProject::s_participants[IProject::kSlotCount] = {};
bool IProject::bLoading = false;

IProject::IProject() {
    for (IProject*& slot : s_participants) {
        // A freed slot is reused, so slot order can differ from construction order: with 0 to 2
        // taken and 1 freed, the next object gets 1.
        if (!slot) {
            slot = this;
            return;
        }
    }
}

IProject::~IProject() {
    for (IProject*& slot : s_participants) {
        if (slot == this)
            slot = nullptr;
    }
}

bool IProject::saveAll(QSettings* settings, const FolderHandle& dataFolder, int* error) {
    bool ok = true;
    int first = -1;
    for (int i = 0; i < kSlotCount; ++i) {
        IProject* p = s_participants[i];
        if (!p || p->saveToProject(settings, dataFolder))
            continue;
        ok = false;
        // A failure without a number leaves first at -1 for a later one to fill: 0, 28, 5 gives
        // 28.
        if (first < 0 && p->saveError() > 0)
            first = p->saveError();
    }
    if (error)
        *error = first;
    return ok;
}

void IProject::loadAll(QSettings* settings, const FolderHandle& dataFolder) {
    bLoading = true;
    for (int i = 0; i < kSlotCount; ++i) {
        if (IProject* p = s_participants[i])
            p->loadFromProject(settings, dataFolder);
    }
    bLoading = false;
}

IProject* IProject::participant(int slot) {
    return slot >= 0 && slot < kSlotCount ? s_participants[slot] : nullptr;
}
