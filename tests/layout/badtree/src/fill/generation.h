// SPDX-License-Identifier: MIT
#include "core/paths.h"
