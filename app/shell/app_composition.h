#pragma once

#include "app/shell/shell_ports.h"

namespace palomir {

// The subsystems the shell reaches without including them. Each subsystem's issue adds
// its lines here once its library exists.
ShellPorts makeShellPorts();

// What the engines reach through registrations instead of including higher layers; done
// before the first window.
void registerEngines();

// Every window library's screens with the ScreenFactory; done after registerEngines() and
// before the AppDelegate is made, so the start window and the menus see every pair.
void registerWindows();

// The batch print queue's worker with the real services: the history's store, CUPS, lpstat
// and logind's idle inhibition while a run lasts.
void configurePrintQueue();

}  // namespace palomir
