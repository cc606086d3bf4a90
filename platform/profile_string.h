// The profile-string calls: single keys of an INI file, read and written with
// the conventions of the system's own profile-string functions, so that a file
// written here reads the same there and the other way round.
//
// File format, as read:
//   - "[name]" starts a section; blanks around the name are ignored.
//   - "key=value" is a key of the current section; blanks around the key, around
//     "=" and around the value are ignored, and one pair of enclosing double or
//     single quotes is removed from the value. A line without "=" names a key
//     that has no value.
//   - Lines whose first non-blank character is ";" are comments.
//   - Section and key names are compared without regard to ASCII letter case.
//   - The first of two sections or keys of the same name wins.
//   - CR LF, LF and a lone CR all end a line.
//
// A write changes one line or adds lines; every other line, comment and line
// end of the file stays as it was. A new key goes after the last key of its
// section, a new section at the end of the file; new lines take the file's
// own line end (its first one), LF in a file that has none. A value with
// leading or trailing blanks, or one that begins and ends with the same quote
// character, is written inside double quotes, so that it reads back unchanged.
//
// Paths are DOS paths: backslashes are directory separators. Each call opens,
// reads or writes, and closes the file itself.
#pragma once

#include <cstdint>

namespace tarvolin::platform {

// Puts the value of key in section into buffer, NUL-terminated: at most
// size - 1 characters, cut when longer. When the file, the section or the key
// is missing, or the key has no value, puts default_value instead (null counts
// as empty; its trailing blanks are dropped). Returns the number of characters
// put, the NUL not counted.
//
// A null key lists the names of the section's keys instead, a null section the
// names of the file's sections: each name followed by a NUL, the list ended by
// one more NUL. When the list does not fit, the last name is cut, followed by
// two NULs, and the result is size - 2.
std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* default_value, char* buffer, std::uint32_t size,
                                       const char* path);

// Writes key = value into section, creating the file, the section and the key
// when missing. A null value deletes the key; a null key deletes the section
// with all its keys. Returns non-zero on success; 0, changing nothing, when
// the file could not be read or written, when section is null, or when a name
// or the value holds a line end (CR or LF), which no line of the file can hold.
std::int32_t WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                        const char* path);

}  // namespace tarvolin::platform
