#pragma once

// The guard of a protected run: a small process that holds the lock while the run, a child
// process of its own, plays media and asks for the password. Platform code only; it loads no
// toolkit and no decoder, so nothing that the run reads can end it.
//
// It covers every screen, takes the keyboard and the pointer, switches the server's saver off,
// and starts the run. It never lets go of the grabs before the right password: it passes every key
// and the pointer on to the run's window of the moment. A run that ends in any other way (a
// signal, a crash, its display connection killed) leaves the covers and the grabs as they are,
// and the guard starts it again; one that keeps ending as soon as it starts is started in a mode
// that plays nothing. SIGTERM and SIGINT end the lock and the run.

namespace platform::lock {

// argv: the guard's name, the run's executable, the run's argv[0], then its arguments. Returns
// the process's exit status (0 after the right password); a terminating signal ends the guard as
// it would have.
int RunGuard(int argc, char** argv);

} // namespace platform::lock
