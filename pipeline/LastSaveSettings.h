// "lastsaveformat.ini" in the per-user settings folder: the start folder of the file dialogs
// ("lastDialogPath", and "lastPresetPath" of the preset import and export) and the index of the format last
// saved ("lastSavedFormat"), with the save dialog's filter list. The file is opened, read or written and
// closed within each call.
#pragma once

#include <QString>

// Stores value under key; backslashes become slashes, and with cutFileName only the part before the last
// slash is kept. Returns false when the file could not be written.
bool saveLastSetting(const QString& value, const QString& key, bool cutFileName);
// The stored string, or an empty one when the file or the key is missing.
QString loadLastSetting(const QString& key);

// The format index of a path's case-sensitive ending, 0..8, or -1 for an ending of no format.
int formatIndexForPath(const QString& path);
// "lastSavedFormat": 1 without the file, 0 with the file but without the key.
unsigned int lastSavedFormatIndex();
// Stores the format index of the path's ending; an ending of no format leaves the key unchanged.
void storeSavedFormat(const QString& path);
// The filter a save dialog preselects for an index (empty above 8).
QString preselectedFilter(unsigned int index);
// The save dialog's filter list: the five 8- and 16-bit formats only.
QString saveDialogFilterList();
