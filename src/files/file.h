// The thin file layer: every call to the system is checked, and a failure becomes IoError naming
// the file and the system's reason. POSIX and Win32 implement the same interface.
//
// Files are reached through their folder, opened once: a file is opened, created, named, renamed
// and removed relative to that open folder, never through the folder's path again. Links in the
// middle of a path are followed once, when the folder is opened, as the user's path says; a
// symbolic link as the last part of a path is followed only when it is owned by the user who runs
// the program, by root, or by the owner of the file it leads to. Nothing but a regular file is
// ever read or replaced; what a link leads to is checked, rule and type, on a descriptor that
// opens nothing (O_PATH), and only then opened through that descriptor.
//
// The layer by concept: folders (folder.h), sources (source_file.h), replacing files
// (replacing.h), output streams (output_stream.h), files in place (file_in_place.h) and
// interrupts (interrupts.h). Each has a part common to every system (name.cpp) and, where the
// systems differ, name_posix.cpp and name_win32.cpp.
#pragma once

#include "files/file_in_place.h"
#include "files/folder.h"
#include "files/interrupts.h"
#include "files/output_stream.h"
#include "files/replacing.h"
#include "files/source_file.h"
