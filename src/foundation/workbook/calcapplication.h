// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <memory>

#include "workbook/xlapplication.h"

namespace sw::xl {

/*
 * LibreOffice Calc behind the automation calls. The UNO code lives in a plugin, libsw_calc.so,
 * loaded only when this program is chosen, so that the suite starts and works where LibreOffice
 * is not installed. Calc runs privately: its own user profile in the runtime folder, a pipe of
 * its own, no restore and no logo; headless when the program shows no windows. It is ended by
 * quit() or the Application's destruction, and dies with the program whatever way that ends.
 */

// What the loader hands the plugin (the plugin links nothing of the suite but Qt).
struct CalcStartOptions {
    QString runtimeDir;     // the suite's runtime folder, for the private profile
    bool headless = true;   // no display, or the program shows no windows
    int startSeconds = 30;  // how long Calc may take to answer on its pipe
};

// Starts Calc and connects; throws AutomationError whose message is the reason on its own, one
// line: LibreOffice not installed (and which package to install), not started in time, no
// LibreOffice support in this build.
std::unique_ptr<Application> createCalcApplication();

// The plugin's one entry point: returns a new Application or throws AutomationError.
using CalcCreateFunction = Application* (*)(const CalcStartOptions& options);
inline constexpr const char* kCalcCreateSymbol = "sw_calc_create_application";
inline constexpr const char* kCalcPluginName = "libsw_calc.so";

// The program of the settings file: [EXCEL] Program=libreoffice gives LibreOffice.
Program configuredProgram();

}  // namespace sw::xl
