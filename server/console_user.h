#pragma once
// The command that makes console operators:
// `pictora-server console-user add NAME [storage options]`.
namespace server {

// Runs the command on argv (argv[1] is "console-user"); returns the exit
// status, having written what went wrong to stderr.
int RunConsoleUserCommand(int argc, const char* const argv[]);

}  // namespace server
