// The registration of the project file type for the current user, in the desktop's form: a shared-MIME
// package naming the type and its pattern, and an application entry that opens such files with this
// program. Files are rewritten only when their content differs; another program's default for the type is
// never replaced.
#pragma once

#include <QString>

class WindowsRegistryHelper {
public:
    // progId names the type's entry, description is its comment, extension its file ending (compared with
    // letter case), iconIndex is not used on this desktop. Returns false after a failure, which is printed
    // as one line; start-up goes on.
    bool registerFileType(const QString& progId, const QString& description, const QString& extension,
                          int iconIndex);

    // Where the files go (the user's XDG data and configuration folders unless set otherwise) and the
    // program the entry starts (this executable unless set otherwise).
    void setFolders(const QString& dataFolder, const QString& configFolder);
    void setProgram(const QString& programPath);

    // The MIME type and the entry's file name.
    static const char* const kMimeType;
    static const char* const kDesktopFile;
    // The picture types the entry offers the program for, each followed by ";": JPEG, TIFF, PNG, PPM/PFM
    // and the RAW types it reads.
    static const char* const kPictureMimeTypes;
    // An argument of a desktop entry's Exec line: quoted, with the characters the quoting requires escaped.
    static QString execArgument(const QString& path);

private:
    bool writeIfDifferent(const QString& path, const QByteArray& content, bool& changed);
    bool updateDefault(const QString& path, bool& changed);
    void runTool(const QString& tool, const QString& folder);

    QString m_dataFolder;
    QString m_configFolder;
    QString m_program;
};
