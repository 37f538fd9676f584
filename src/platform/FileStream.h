// A file as a stream. Each side of the platform layer declares the class
// with its own handles, and says there how it shares the file with other
// programs (posix/FileStream.h, windows/FileStream.h). Both sides promise:
//
// fmOpenRead opens an existing file for reading. Other programs may read it
// meanwhile, and a save may replace it: the reader goes on with the file it
// opened, whole. Throws EFOpenError "Cannot open file "<path>". <OS text>".
// Links() tells how many names (hard links) the file has.
//
// fmCreate replaces the file safely: the writes go to a new file in the same
// folder, and only Commit() puts it in place of the old one, once Flush()
// (which Commit calls when it has not run) has made its bytes reach the disk
// and closed it. Commit returns whether the move itself has reached the disk
// too. Destroying the stream without a Commit removes the new file, so the
// old contents stay. The new file takes the attributes of the file it
// replaces, or, when there is none, those of the file at `model` where one
// is given and exists, or else those of any new file in its folder. The
// constructor and Commit throw EFCreateError "Cannot create file "<path>".
// <OS text>"; Flush and Commit throw EWriteError when the bytes cannot be
// made to reach the disk.
//
// Read throws EReadError "Stream read error"; Write returns fewer bytes than
// given when the disk is full. Whatever the stream holds is released when the
// process ends, however it ends.
//
// Both opens refuse, with the OS text "Not a regular file", anything at the
// path but a regular file or a link to one, and never replace it; a folder
// gives the system's own failure.
//
// TFileStream::FileExists(path): true when `path` names something that is not
// a folder; false when nothing stands there (or a folder). Throws EFOpenError
// when what stands there cannot be examined (a link loop, a folder that may
// not be searched, an I/O error).
//
// TFileStream::Target(path): the file that a save to `path` replaces: the
// path itself, or the file that a symbolic link there names (one that does
// not exist yet, in a folder that does, included). Throws EFOpenError
// "Cannot open file "<path>". <OS text>" for a link that leads into no
// folder (a share not mounted yet).
//
// TFileStream::Remove(path): removes the file at `path`; false when it could
// not.
//
// TFileStream::RemoveLeftovers(path, sibling): removes the new files that
// saves to `path`, and to the file `path` + `sibling` beside it when a sibling
// is named, by processes that have ended left behind ("<file>.<pid>.tmp",
// the process's own files only), in one look at the folder. Only a copy that
// holds the file's TFileLock may call it. Throws nothing.
#pragma once

enum class TFileMode { fmOpenRead, fmCreate };

#ifdef _WIN32
#include "platform/windows/FileStream.h"
#else
#include "platform/posix/FileStream.h"
#endif
