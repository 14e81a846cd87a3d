// SPDX-License-Identifier: MIT
// Two libraries that include each other, through a third, and a bare include of another's header.
#include "core/paths.h"
#include "reportdefinition.h"
