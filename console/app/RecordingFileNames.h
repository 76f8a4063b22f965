#pragma once

// Names of recording files and the cleaning of the recording settings. Paths use "/"
// as their separator.

#include <QDateTime>
#include <QString>

/// Replaces every character that a file name (pathMode false) or a path (pathMode true)
/// may not hold with "_". File mode cleans \ : / * ? " < > |, so a name never leaves
/// its folder; path mode keeps "/" and cleans the other eight. Nothing else changes.
void MakeValidFileName(QString& text, bool pathMode);

/// The folder setting as stored: blanks trimmed, a trailing "/" or a last component
/// that looks like a file name ("x.wav") cut off, then cleaned in path mode.
QString NormalizeFolder(const QString& text);

/// The base-name setting as stored: cut from its last "." on, cleaned in file mode.
QString NormalizeFileName(const QString& text);

/// The user's music folder, else the documents folder (each made when missing), else
/// empty.
QString GetDefaultRecordingsFolder();

/// "<base>_<y>-<mm>-<dd>_<hh>h<mm>m<ss>s.wav" of the local time, cleaned in file mode.
QString MakeRecordingFileName(const QString& base, const QDateTime& time);

/// The path of the next recording in `folder` (the default folder when empty) named
/// after `base` at `time`: the first of "<name>.wav", "<name>_2.wav", "<name>_3.wav", ...
/// that no directory entry has (a dangling link counts) and that this process has not
/// handed out a moment ago. Empty when there is no folder or no free name.
QString MakeRecordingFilePath(const QString& folder, const QString& base, const QDateTime& time);
