// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Puts the input into a file named `name` in a folder of the run's own, for readers that take a
// path, and returns the file's path.
QString inputFile(const char* name, const uint8_t* data, size_t size);

}  // namespace fuzz
