#pragma once

namespace platform {
class Machine;
}

namespace ssnuvok {

struct Program;

// Whether a run on this machine asks for the password, its settings read as the run reads them,
// with nothing reported: a run that fails to read them reports that itself.
bool ProtectedRunAsked(const platform::Machine& machine);

// The program's life: the configuration or one screen-saver run.
void Main(Program& program);

// The content of the settings drawn into a host's window until the host ends the process: no
// prompt, no input, no message box.
[[noreturn]] void Display(Program& program);

// One screen-saver run: the player window of the content type, then, with password
// protection, the prompt, and the player anew until the right password is given.
void RunSaver(Program& program);

} // namespace ssnuvok
