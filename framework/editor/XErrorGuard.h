#pragma once

// Keeps protocol errors on the plug-in's own X connection away from the host (Linux).
//
// Xlib has one error handler per process, and a host installs its own (a desktop host's usually
// ends the process on any error). JUCE's connection in a plug-in installs none, and JUCE asks
// the server about windows that are not its own (the window that holds the focus, which may be
// another client's, or a window manager's frame that is being destroyed): such a request fails
// with BadWindow, and the host's handler would end the host.
//
// The process-wide handler is left alone: it belongs to the host, and a handler of ours in it
// would be chained to by whatever the host (or another copy of this module) installs after it,
// and so could be called after this module is gone, or call round in a loop with another copy's.
// Instead the plug-in's own connection drops its errors before Xlib hands any error to the
// process-wide handler (through the connection's per-error-code hook, which Xlib offers to
// extensions for reading their errors). The hook belongs to that connection alone and goes with
// it when JUCE closes its display, before the module can be unloaded; other connections' errors,
// the host's among them, reach the host's handler as if the plug-in were not there.
//
// Does nothing on other platforms and without an X display. Message thread only.

namespace tessary::xerrors
{

// Sets the hook on JUCE's display once it is open; later calls do nothing until JUCE opens a
// display anew (after its last user has gone and a new one has come).
void keepOwnErrorsFromHost();

} // namespace tessary::xerrors
