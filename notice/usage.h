// What `quenlow --help` and `quenlow --version` print.
#pragma once

// The usage: the command line, every environment variable with one line each, the manual.
extern const char kQuenlowUsage[];
// "quenlow 1.3".
extern const char kQuenlowVersion[];

// When the first argument asks for the usage or the version: prints it to standard output and
// returns true. Any other first argument is the configuration file.
bool PrintUsageOrVersion(int argc, char** argv);
