// The main window's project and undo operations: saving and opening ".orvaneProject" files with their
// ".orvanedata" folders, the question about unsaved work, and the undo points in the settings folder. The
// main window owns one store, hands it its "Projekt speichern" and "Undopunkt holen" actions, and forwards
// its slots here. Everything runs on the interface thread; the side files are written and read by job
// threads while it waits.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class FolderHandle;
class QAction;
class QMessageBox;
class QWidget;

// The dialogs and the screen the store uses. The real ones are installed by default; tests install a
// double that answers without a window.
class IProjectUi {
  public:
    virtual ~IProjectUi() = default;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                 const QString& filter);
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& startFolder,
                                 const QString& filter);
    // "Projektdateien unvollständig." and "Projektdateien sind nicht kompatibel."
    virtual void warnIncomplete(QWidget* parent);
    virtual void warnIncompatible(QWidget* parent);
    // The project's data folder belongs to another user: copy the project and its data folder into a folder
    // of your own.
    virtual void warnForeign(QWidget* parent);
    // The project's data folder is another project's (`text` says which folder): it is not read.
    virtual void warnOtherProject(QWidget* parent, const QString& text);
    // The disk refused to give what the open read; `text` says what and why.
    virtual void warnUnreadable(QWidget* parent, const QString& text);
    // A save succeeded and kept something aside; `lines` say what and where, once the save's progress has ended.
    virtual void tellKeptAside(QWidget* parent, const QStringList& lines);
    // "Save as" would replace the file `path`, which the file dialog did not ask about (the name was typed without
    // the project's ending): true when the user answers that it may.
    virtual bool confirmReplace(QWidget* parent, const QString& path);
    // The primary screen's width in pixels (0 without a screen).
    virtual int screenWidth() const;
    // Whether operations show a progress window (the double logs through the model's progress sink only).
    virtual bool showsProgress() const { return true; }

    // The installed dialogs (never null) and their replacement (null: back to the real ones; not owned).
    static IProjectUi* current();
    static IProjectUi* install(IProjectUi* ui);
};

// The points of a save and a load at which tests change what lies under a name (the name concerned is
// passed along).
enum class ProjectStep {
    DataFolderMade,    // a save made its new data folder (its hidden name), before anything is written into it
    ProjectFileStaged, // a save made the new project file (its hidden name), before its keys are written
    ProjectFileWritten, // a save wrote and synced the new project file (its hidden name), before it takes its name
    ProjectFileNamed,  // the new project file took the project file's name (that name), before what stood there is
                       // judged
    ProjectFilePlaced, // a save put its project file in place, before its data folder takes its name
    DataFolderPlaced,  // its data folder took its name, before the last one (under a hidden name now) is removed
    ProjectChecked,    // a load checked the project (its data folder's path), before the work is given up
    SeriesLoaded,      // a load read the series (its data folder's path), before the undo points come back
};

struct OpenedProject;
struct HeldProject;
struct ProjectSave;

class CProjectStore : public QObject {
    Q_OBJECT
  public:
    // `window` parents the dialogs; `saveProjectAct` and `getUndoAct` belong to the main window.
    CProjectStore(QWidget* window, QAction* saveProjectAct, QAction* getUndoAct, QObject* parent = nullptr);
    ~CProjectStore() override;

    // Tests only: called at each ProjectStep (null: none).
    static void setStepHook(std::function<void(ProjectStep, const QString&)> hook);
    // Tests only: how an open waits the given milliseconds before it reads again what a disk refused for a
    // while (null: the interface thread's events go on meanwhile, user input held back).
    static void setOpenPause(std::function<void(int)> pause);

    // --- projects ---
    // Saves to m_sProjectFile, or asks for a name first when there is none. True when saved.
    bool saveProject();
    // Asks for a file name and saves there; false when cancelled or the save failed.
    bool saveProjectAs();
    // Writes the project to m_sProjectFile: the frame keys, every participant's keys and files, and (with
    // the engine's undo flag set) the undo points. True only when every part reached the disk (also when the
    // new data stay under their hidden name, which the project file names, because the data folder's name is
    // held by a folder that is not the project's: the save says so).
    bool saveProjectFile();
    // The question about unsaved work: 1 when the user chose to save and the save succeeded, 0 for "Nein"
    // or a closed box, -1 for "Abbrechen" or a save that did not happen.
    int askSaveProject(bool withCancel = true);
    // Asks about unsaved work, then for a file when `path` is empty; only once a file is chosen is the work
    // given up for it and the file loaded. A cancel at either step leaves the work as it was.
    void openProject(const QString& path = QString());
    // Loads m_sProjectFile into a new series; true when the series holds a picture afterwards.
    bool loadProjectFile();
    // The whole project at `path` checked before the work is given up for it: the file and data folder,
    // the frame and series keys, every side file decompressed to its size, and everything an undo point
    // holds. False with the message the load would show (with `quiet`, none: the caller says why in its own words).
    // The file's keys and the data folder stay open for the load that follows, which reads what was checked, whatever
    // is put under their names meanwhile.
    bool checkProject(const QString& path, bool quiet = false);
    // Lets go of the project the work belonged to, as the window closes or replaces its work: its file name and
    // every folder and file of it the store holds (the folder its open read or its last save made, a project
    // checked for a load), so that nothing of it stays open (a card holding it can be taken out).
    void closeProject();

    // --- undo points ---
    void setUndo();
    void getUndo();
    // Saves the shown state as point m_iUndoLevel + 1; false (no point left behind) when its save failed.
    bool saveUndoLevel();
    // Restores point `level`, checked whole first as an open checks a project; false (the work kept as it was, and
    // a line that says so) when the point would not load.
    bool loadUndoLevel(int level);
    void pruneUndoLevels();
    void clearUndo();
    void setUndoLevel(int level);
    // The icon theme name of "Undopunkt holen" for a level.
    static QString undoIconName(int level);
    // Copies the points a project's data folder carries into the settings folder and lists them: only the
    // files checkProject checked, read from the folder held open.
    void restoreUndoPoints(const FolderHandle& dataFolder);

    // The save question as the store shows it (not yet executed), for the main window's close handling.
    static QMessageBox* createSaveQuestion(bool withCancel);

    QString m_sProjectFile;   // the current project file; empty while the work has none
    QString m_sProjectFilter; // the file dialogs' filter
    int m_iSaveMode = 8;      // packing mode of the side files
    int m_iUndoLevel = -1;    // the newest undo point; -1 with none

  private:
    friend struct ProjectSave;
    QString startFolder() const;
    void rememberDialogFolder(const QString& path) const;
    void addStatistic(const char* key) const;
    // Writes the undo points and the timeline into a save's new folder; false at the first part not written
    // whole, with the system's error number in `error` (0 when none is known).
    bool copyUndoPointsInto(const FolderHandle& dataFolder, int* error);
    // Warns about an opened project's problem (with `quiet`, only on the console); true when there is none.
    bool acceptOpened(const OpenedProject& opened, bool quiet = false);

    QWidget* m_pWindow;
    QAction* m_pSaveProjectAct;
    QAction* m_pGetUndoAct;
    std::unique_ptr<OpenedProject> m_opened; // the project checkProject checked, for the load that follows
    // The project the work belongs to, as its open read it or its last save wrote it: a save under its file's
    // name carries its identity and removes by it alone. Null before any open or save.
    std::unique_ptr<HeldProject> m_held;
};
