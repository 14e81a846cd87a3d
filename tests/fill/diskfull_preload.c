// SPDX-License-Identifier: MIT
// Loaded with LD_PRELOAD: the disk holding $SW_FULL_DIR is full once $SW_FULL_BYTES bytes have
// gone into files under it, and every further write there fails with ENOSPC, as on a real full
// disk. Other files (standard error, the rest of the system) are written as usual. A copy that
// the kernel makes file to file (copy_file_range) counts the same way.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long long written;

static int underFullDir(int fd)
{
    const char* dir = getenv("SW_FULL_DIR");
    if (!dir || !*dir)
        return 0;
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return 0;
    target[n] = '\0';
    return strncmp(target, dir, strlen(dir)) == 0;
}

ssize_t write(int fd, const void* buffer, size_t count)
{
    static ssize_t (*realWrite)(int, const void*, size_t);
    if (!realWrite)
        realWrite = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (count > 0 && underFullDir(fd)) {
        const char* limitText = getenv("SW_FULL_BYTES");
        const long long limit = limitText ? atoll(limitText) : 0;
        if (written >= limit) {
            errno = ENOSPC;
            return -1;
        }
        if ((long long)count > limit - written)
            count = (size_t)(limit - written);
        const ssize_t done = realWrite(fd, buffer, count);
        if (done > 0)
            written += done;
        return done;
    }
    return realWrite(fd, buffer, count);
}

ssize_t copy_file_range(int in, loff_t* inOffset, int out, loff_t* outOffset, size_t count,
                        unsigned int flags)
{
    static ssize_t (*realCopy)(int, loff_t*, int, loff_t*, size_t, unsigned int);
    if (!realCopy)
        realCopy = (ssize_t(*)(int, loff_t*, int, loff_t*, size_t, unsigned int))dlsym(
            RTLD_NEXT, "copy_file_range");
    if (count > 0 && underFullDir(out)) {
        const char* limitText = getenv("SW_FULL_BYTES");
        const long long limit = limitText ? atoll(limitText) : 0;
        if (written >= limit) {
            errno = ENOSPC;
            return -1;
        }
        if ((long long)count > limit - written)
            count = (size_t)(limit - written);
        const ssize_t done = realCopy(in, inOffset, out, outOffset, count, flags);
        if (done > 0)
            written += done;
        return done;
    }
    return realCopy(in, inOffset, out, outOffset, count, flags);
}
