#ifndef TESTS_SUPPORT_READFAULT_H
#define TESTS_SUPPORT_READFAULT_H

namespace testsupport {

// The next read of the file now or later at `path` fails as a disk's read error does
// (EIO); later reads of it, and reads of every other file, go through. A program that
// links the fault replaces `fread` to see it; preloaded, it is armed from the
// environment variable TRF_READ_FAULT.
void readFaultOnce(const char* path);

// The next `stat` that reaches the file now at `path`, by any spelling of its path, fails
// with EIO as on a failing disk. Only a program that links the fault sees it.
void statFaultOnce(const char* path);

// Every read(2) of the file now at `path`, by any spelling of its path, fails with EIO as on a
// failing disk, and so do those of the files laid before, until `liftReadFaults`. The file
// still opens and looks as it is. Only a program that links the fault sees it.
void failReads(const char* path);
void liftReadFaults();

}  // namespace testsupport

#endif
