#pragma once
// The game profiles as they are kept outside the program, each in its registry value and its own
// profile file, read and written apart from the stores in memory (which may hold edits the user has
// not saved, and may yet give up). A change that has to reach the kept copies at once, whatever
// becomes of those edits, goes through here: a macro button whose macro the macro database no longer
// holds as the button names it.

#include "core/settings/ProfileRecords.h"

#include <QByteArray>

#include <optional>

namespace kv {

class TDM;

// The kept image of game profile p: its own file for a profile kept in a file, else its registry
// value. nullopt when nothing of a whole record's size is kept (a missing, unreadable or short image:
// the data module dealt with it at start, and the next save writes the store).
std::optional<QByteArray> ReadStoredProfileImage(const TDM& dm, int AProfileIndex);

// Both copies of profile p, its registry value and its own file, take AImage (a damaged one is kept
// beside it first, TDM::WriteStoredCopy), and the profile is marked for upload (the mouse lacks what is
// kept now). The store in memory is left as it is. Raises EInOutError when a copy cannot be written.
void WriteStoredProfileImage(TDM& dm, int AProfileIndex, const QByteArray& AImage);

} // namespace kv
