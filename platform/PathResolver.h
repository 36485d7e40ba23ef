#pragma once
// Skin and data files are named in the code with the letter case the Windows programs used ("Images",
// "buttons" and "Buttons" for one folder). Linux file names are case-sensitive, so every such lookup
// goes through this one resolver.

#include <QString>

namespace kv {

// Finds an existing file or folder for `path`. Each name of the path is taken as written when it exists;
// otherwise the folder is searched for a name that differs only in letter case (the first such name in
// code-unit order when there are several). Returns the path as it is on disk, or an empty string when
// no entry matches. "." segments and repeated separators are dropped; ".." is taken literally.
QString resolvePathIgnoringCase(const QString& path);

} // namespace kv
