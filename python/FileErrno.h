#pragma once

// Why a configuration file could not be read or written, as the errno
// Python's OSError subclasses go by; the reader and writer say it in words
// only. `maxSize` is the reader's limit.
int LoadErrno(const char* path, long long maxSize);
int SaveErrno(const char* path, const char* folder);
