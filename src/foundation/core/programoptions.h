// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace sw {

// The suite's one version number, as every program and the About boxes show it ("2.5").
QString suiteVersion();

// What a program says about itself for --help.
struct ProgramUsage {
    QString name;     // the program file's name: "SHEETFILL"
    QString summary;  // one line: what the program does
    QString usage;    // the argument synopsis: "DEFINITION.pr"
    // A second line of --version for a program with a number of its own: iconscope's file
    // version "file version 1.0.0.7", the one its About box shows.
    QString versionNote = {};
};

/*
 * The command line every program shares. Called first thing in main(), before any window system
 * is touched: "--help" or "--version" as the first argument puts the answer on standard output
 * and gives the exit status (0); otherwise the result is empty and the program goes on.
 */
std::optional<int> answerHelpOrVersion(int argc, char** argv, const ProgramUsage& program);

// The program's arguments (without the program name) once the application object exists. A
// leading "--" is dropped, so that a path that starts with "-" can follow it; every other
// argument keeps its meaning, whatever it starts with.
QStringList programArguments();
QStringList programArguments(QStringList arguments);  // the same rule on a given list

// The text of --help and --version, for tests.
QString helpText(const ProgramUsage& program);
QString versionText(const ProgramUsage& program);

}  // namespace sw
