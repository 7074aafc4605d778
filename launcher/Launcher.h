#pragma once

#include <string>
#include <vector>

// The launcher's steps, apart from main() so that each reads on its own.
namespace Launcher
{

// The whole program body; returns the exit code.
int Run(int argc, char **argv);

// The program folder: the folder of the running executable, with a trailing separator.
std::string ProgramFolder();

// The arguments the restarted launcher receives: the arguments joined by blanks and split on
// blanks again, so "a b" becomes two arguments and empty arguments vanish.
std::vector<std::string> RestartArguments(int argc, char **argv);

}
