// The private folder through which pictures are handed to other programs (an external editor, a program
// of the family). It lies in the program's private working folder (the user's runtime folder, else a folder
// in the user's cache folder), belongs to the user alone (mode 0700) and holds at most the last picture
// handed over.
#pragma once

#include <QString>

namespace HandOffFolder {

// The folder's path, ending in "/": created with mode 0700 when missing. Empty (refused) when the user has
// no private working folder, or when the name is taken by anything but a real folder of this user (a
// planted link is never followed), or when its mode cannot be made 0700.
QString path();

// Removes the "*.ti*" regular files and links of the folder (links themselves, never their targets), in
// name order, printing "Remove File: " and each path. False when one could not be removed.
bool empty(const QString& folder);

} // namespace HandOffFolder
