// SPDX-License-Identifier: MIT
#include "core/paths.h"
#include "foundation/core/paths.h"
