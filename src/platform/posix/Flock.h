// The exclusive flock(2) of the POSIX file stream and file lock.
#pragma once

// Takes the exclusive lock of `fd` without waiting; 0, or the error code of
// the failure: kSharingViolationError (ErrorText.h) when another open file
// holds the lock, else the errno of flock.
int LockExclusively(int fd);
