#pragma once
// Ctrl-C in skinhost. Each one asks the operation that runs to stop
// (base/Cancellation) and wakes a prompt that waits for a line. Only
// skinhost's main installs the handler: the host's libraries, and the
// Python module built on them, leave SIGINT as they find it.

namespace host {

// POSIX: SIGINT, unless the program started with it ignored (a background
// job), with interrupted calls restarted, so that no read or write
// elsewhere fails for it. Windows: the console's Ctrl-C and Ctrl-Break.
void installInterruptHandler();

// POSIX: a descriptor that is readable once Ctrl-C has been pressed since
// the last forgetInterrupts(), for a prompt to wait on beside its input;
// -1 before installInterruptHandler(), and on Windows.
int interruptDescriptor();
// Forgets the presses interruptDescriptor() holds.
void forgetInterrupts();

}  // namespace host
