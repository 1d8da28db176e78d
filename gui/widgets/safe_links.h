// Opening addresses from texts and data files: only web and mail addresses reach the desktop's handler.
#pragma once

class QUrl;

// Opens the address with the desktop's handler when its scheme is http, https or mailto (any case) and
// returns true; any other address is not opened, prints "URL not opened: <url>" and returns false.
bool OpenWebLink(const QUrl& url);
