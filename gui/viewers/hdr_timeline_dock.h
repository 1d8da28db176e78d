// The undo-history dock: one entry per undo point (folder temp<i> of the settings folder), oldest at the
// left, each with its thumbnail, date and time, a load and a delete button; hovering a thumbnail shows the
// point's large picture. The dock measures the store, tells the main window how many of the oldest points
// must go for a count and a free-space limit, removes them and renumbers the remaining folders, so that
// entry i always belongs to folder temp<i>.
#pragma once

#include <QDockWidget>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class HDRExposureLabel;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QScrollArea;

class HDRTimelineDockWidget : public QDockWidget {
    Q_OBJECT
public:
    HDRTimelineDockWidget(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~HDRTimelineDockWidget() override;

    // Appends the entry of folder `index`; `thumbnail` is 16-bit RGB of width x height pixels (null: an entry
    // without picture).
    void addUndoPoint(const quint16* thumbnail, int width, int height, int index, const QString& title,
                      bool updateTitleNow);
    // Deletes folder temp<index> and its entry and renumbers the later folders; an index without an entry
    // changes nothing. When a folder cannot be renamed, the entries are rebuilt from the folders on disk.
    void removeUndoPoint(int index);
    // Removes every entry unless an undo point is being loaded; the loading flag is spent either way.
    void clear();
    void deselectAll();
    void updateTitle();
    // How many of the oldest points must go for the count and the free-space limit (-1: none).
    int pointsToDrop(int maxCount, double minFreeGB);
    // Removes the oldest points until both limits hold, never the last one; progress on step 17.
    void dropOldest(int maxCount, double minFreeGB, int expected);

    void setLoading(bool on) { m_bLoading = on; }
    bool isLoading() const { return m_bLoading; }
    int lastIndex() const { return m_iLastIndex; }
    int entryCount() const { return int(m_labels.size()); }

    // The folder of undo point i: the settings folder + "temp<i>" (no trailing separator).
    static QString pointFolder(int index);

    // Measuring seams: the bytes of the files below a folder (links not followed), and the free space in GB
    // of the drive holding a path (-1 when it cannot be queried). Empty functions restore the real ones.
    using FolderBytesFunction = std::function<double(const QString& folder)>;
    using FreeSpaceFunction = std::function<double(const QString& path)>;
    void setFolderBytesFunction(FolderBytesFunction f);
    void setFreeSpaceFunction(FreeSpaceFunction f);

    // The store size and the free space in GB of 2^30 bytes, as the title and the pruning see them.
    double undoSizeGB() const;
    double freeSpaceGB() const;

    // Entry parts for the tests and the main window.
    HDRExposureLabel* label(int i) const { return m_labels.at(size_t(i)); }
    QPushButton* loadButton(int i) const { return m_loadButtons.at(size_t(i)); }
    QPushButton* deleteButton(int i) const { return m_deleteButtons.at(size_t(i)); }
    QGroupBox* box(int i) const { return m_boxes.at(size_t(i)); }
    const QString& hoverText(int i) const { return m_hoverTexts.at(size_t(i)); }
    QScrollArea* scrollArea() const { return m_pScrollArea; }

signals:
    void SigClosed();

public slots:
    void labelEntered();
    void labelLeft();
    void loadButtonClicked();
    void deleteButtonClicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void removeEntryWidgets(size_t i);
    void removeAllEntries();
    // Builds one entry (steps 1 to 5 of an addition) without selecting or scrolling.
    void buildEntry(const quint16* thumbnail, int width, int height, int index, const QString& title);
    QString hoverTextFor(int index, const QString& title) const;
    // After a failed rename: the entries of the folders temp0 ... tempK that exist without a gap.
    void rebuildFromFolders();
    void floatingChanged(bool floating);
    void scrollToNewest();

    int m_iLastIndex = -1;
    bool m_bLoading = false;
    bool m_bFollowNewest = false; // keep the newest entry in view until the user scrolls
    QHBoxLayout* m_pRow = nullptr;
    QScrollArea* m_pScrollArea = nullptr;
    QWidget* m_pContent = nullptr;
    std::vector<HDRExposureLabel*> m_labels;
    std::vector<QPushButton*> m_loadButtons;
    std::vector<QPushButton*> m_deleteButtons;
    std::vector<QGroupBox*> m_boxes;
    std::vector<QString> m_hoverTexts;
    std::vector<QString> m_titles; // the date and time of each entry, for renumbered hover texts
    QString m_sTitle;
    FolderBytesFunction m_folderBytes;
    FreeSpaceFunction m_freeSpace;
};
