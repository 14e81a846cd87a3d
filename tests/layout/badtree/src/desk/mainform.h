// SPDX-License-Identifier: MIT
#include "db/database.h"
#include "fill/generation.h"
