// Opens a document with the desktop's default viewer for its type (the help file). The program
// hands the file to the desktop as a file URL, never through a shell command line; tests put a
// recorder in its place.
#pragma once

#include <QString>

class CDesktopViewer {
public:
    virtual ~CDesktopViewer() = default;

    // True when the desktop took the document, that is a viewer was started for it.
    virtual bool OpenDocument(const QString& path) = 0;

    // The desktop's own viewer (QDesktopServices).
    static CDesktopViewer& System();
};
