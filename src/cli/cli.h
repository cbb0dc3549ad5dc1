// The command-line tool: look inside chunky files and append one to another.
#ifndef SPLICEWELL_CLI_CLI_H_
#define SPLICEWELL_CLI_CLI_H_

#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace splicewell {

// Exit statuses of the tool.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Runs the tool on its arguments (without the program name), which are
// UTF-8. Returns the exit status.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           FileSystem& fileSystem);

}  // namespace splicewell

#endif  // SPLICEWELL_CLI_CLI_H_
