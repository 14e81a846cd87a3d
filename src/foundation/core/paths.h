// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace sw {

// Appends "/" unless the text already ends with one; the empty text becomes "/".
QString WithBackslash(const QString& path);

// Removes one trailing "/" if present; the root "/" stays as it is.
QString WithoutBackslash(const QString& path);

// True for a text that names a path: it starts with "/", or has ":" as its second character.
bool isPathText(const QString& text);

// The full path of `name` in `dir`: the exact name when it exists, else the first entry of the
// folder whose name matches without regard to case. Empty when there is none.
QString findFileNoCase(const QString& dir, const QString& name);

// True when a file or folder counts as read-only: the user may not write it, or it carries no
// write permission for anyone (the owner's deliberate "read-only", honoured even for root).
bool isReadOnly(const QString& path);

// What keeps a file or folder from being written: nothing, its read-only state (isReadOnly), or
// the file system it lies on, mounted read-only (whatever the permissions say).
enum class WriteBlock { None, ReadOnly, ReadOnlyFileSystem };
WriteBlock writeBlock(const QString& path);

// The reason a refused write gives, for a file or a folder: "the file is read-only", "the folder
// is on a read-only file system" ...; empty for WriteBlock::None.
QString writeBlockReason(WriteBlock block, bool folder);

// The user's configuration folder: $XDG_CONFIG_HOME when set to an absolute path, else ~/.config.
QString configDir();

// The temporary folder: $TEMP, then $TMPDIR, then /tmp.
QString tempDir();

// The user's runtime folder: $XDG_RUNTIME_DIR when it names a folder, else "sheetwise-<uid>" in the
// temporary folder, created with mode 0700. A folder there that is not a real directory owned by
// the user with mode 0700 is refused: the result is then empty.
QString runtimeDir();

// The folder of the running program file.
QString programDir();

}  // namespace sw
