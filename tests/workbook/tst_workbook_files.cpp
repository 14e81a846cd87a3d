// SPDX-License-Identifier: MIT
#include <QtTest>
int main() { return 0; }
