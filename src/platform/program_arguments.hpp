#pragma once

#include <string>
#include <vector>

// What a program is started with, as this code reads text: UTF-8.
namespace pallion::platform {

// The arguments after the program name. On Windows they are read from the
// wide command line: the narrow argv there is in the ANSI code page, in
// which a folder name outside it (most non-Latin ones) cannot even be
// written. Elsewhere argv is taken as it is.
std::vector<std::string> program_arguments(int argc, char** argv);

// A window program on Windows starts without a console; when it was started
// from one (a command prompt), its standard output and error are given that
// console, so that its usage text and errors reach the person who typed the
// command. Streams the starting program had already redirected stay as they
// are. Does nothing elsewhere. Call it before anything is printed.
void use_parent_console();

}  // namespace pallion::platform
