// SPDX-License-Identifier: MIT
// A layering fault on purpose: the foundation reaching a program.
#include "desk/mainform.h"
