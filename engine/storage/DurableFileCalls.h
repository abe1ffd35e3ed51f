// DurableFileCalls: the kernel calls an install makes to put files on disk and swap folders,
// each used only where the running system lets an app make it. Android's app sandbox kills a
// process that makes a system call its release does not offer (no error is returned), and a
// phone's release, not the kernel, decides: renameat2 is offered from Android 11, syncfs from
// Android 9, sync_file_range from Android 8. Where a call is not offered, the next best one
// that is takes its place, or the call reports that it cannot be made.
#pragma once

namespace engine {

namespace DurableFileCalls {

// Exchanges two existing paths in one step. False with errno set when the system or the file
// system cannot (ENOSYS where the call is not offered); the caller then renames twice.
bool exchangePaths(const char* a, const char* b);

// Flushes everything written to the file system that holds the open descriptor fd: syncfs, or
// sync() where syncfs is not offered (every file system; sync reports no error, so the caller
// checks its files with waitForWriteBack). False with errno set when the flush failed.
bool flushFileSystem(int fd);

// Starts writing a written file's pages back without waiting: a hint, ignored where the call
// is not offered.
void startWriteBack(int fd);

// Waits for a file's write-back begun earlier and reports an error it met that no one has seen
// yet; a file whose pages are all on disk costs no write. Where sync_file_range is not offered
// the file is flushed with fdatasync instead. False with errno set on an error.
bool waitForWriteBack(int fd);

}  // namespace DurableFileCalls

}  // namespace engine
