// The chooser of the call log file: an open-file dialog with the default extension ".fsk", the
// filters "Logged call data (*.fsk)" and "All files (*.*)", in which the user may name a file
// that does not exist yet (after agreeing to create it); the folder must exist and a read-only
// file is not taken. Tests put a fake in its place.
#pragma once

#include <QString>

class QWidget;

class CLogFileChooser {
public:
    // What a chosen name is, for the dialog's checks.
    enum EChoice { ACCEPTED, NEEDS_CREATE, FOLDER_MISSING, READ_ONLY, NOT_A_FILE };

    virtual ~CLogFileChooser() = default;

    // Shows the chooser modally, starting at initialPath. True when the user confirmed;
    // *chosen is then the full path of the file.
    virtual bool Choose(QWidget* parent, const QString& initialPath, QString* chosen);

    // The default extension added to a name without one.
    static QString WithDefaultExtension(const QString& path);
    // What the dialog makes of a name the user confirmed (with its extension).
    static EChoice Check(const QString& path);
};
