// A participant of project files: every object that keeps part of the working state in a project writes and
// reads its own keys and side files. The interface keeps a process-wide table of eight live participants;
// a project save or load asks each registered one in slot order. Used on the interface thread only.
#pragma once

#include <QString>

class FolderHandle;
class QSettings;

class IProject {
  public:
    static constexpr int kSlotCount = 8;

    // Registers this object in the lowest free slot; with every slot taken it stays unregistered.
    IProject();
    // Clears the slot holding this object, if any.
    virtual ~IProject();
    IProject(const IProject&) = delete;
    IProject& operator=(const IProject&) = delete;

    // Writes the participant's keys into the open settings and its files into the data folder, held open by
    // the save: every file is made, read and removed relative to it, never by a path, so a folder put under
    // its name meanwhile is never written. False when something could not be written.
    virtual bool saveToProject(QSettings* settings, const FolderHandle& dataFolder) = 0;
    // Why the last saveToProject failed, as the system's error number of the write that failed (a full disk:
    // ENOSPC); 0 when it did not fail or no number is known.
    virtual int saveError() const { return 0; }
    // Reads them back from the data folder the load checked and holds open.
    virtual void loadFromProject(QSettings* settings, const FolderHandle& dataFolder) = 0;

    // Calls saveToProject on every registered participant from slot 0 to slot 7 (all of them, also after a
    // failure); false when any of them failed, with the first system error number a failed one knows in `error`
    // (-1 when none knows one).
    static bool saveAll(QSettings* settings, const FolderHandle& dataFolder, int* error = nullptr);
    // As saveAll with loadFromProject; bLoading is set for the duration.
    static void loadAll(QSettings* settings, const FolderHandle& dataFolder);

    // The participant of a slot (null when free or out of range).
    static IProject* participant(int slot);

    static bool bLoading;

  private:
    static IProject* s_participants[kSlotCount];
};
