// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Puts the input into an anonymous file in memory named `name` (memfd_create) and returns a path
// that opens it (/proc/self/fd/<n>), for readers that take a path. The file lives in no folder:
// a run that is killed leaves nothing behind. Each call replaces the previous input.
QString inputFile(const char* name, const uint8_t* data, size_t size);

// A folder of its own for one input, for a reader that also writes beside its file (the INI
// writer's lock and temporary file): created in /dev/shm (else the temporary folder) and removed
// with the object, so it outlives its input only when the run is killed while it exists. Such a
// leftover names its process ("sw-fuzz-<pid>-..."); the next folder made removes those whose
// process is gone.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Writes the input to `name` in the folder and returns its path.
    QString writeFile(const char* name, const uint8_t* data, size_t size) const;

private:
    QString m_path;
};

// The folder ScratchFolder makes its folders in.
QString scratchParent();

}  // namespace fuzz
