#pragma once

// Keeps protocol errors on the plug-in's own X connection away from the host (Linux).
//
// Xlib has one error handler per process, and a host installs its own (a desktop host's usually
// ends the process on any error). JUCE's connection in a plug-in installs none, and JUCE asks
// the server about windows that are not its own (the window that holds the focus, which may be
// another client's, or a window manager's frame that is being destroyed): such a request fails
// with BadWindow, and the host's handler would end the host. The handler installed here takes
// the errors of the plug-in's connection and passes every other connection's error on to the
// handler that was installed before it, so the host's own errors stay the host's.
//
// Does nothing on other platforms and without an X display. Message thread only.

namespace tessary::xerrors
{

// Installs the handler once JUCE has opened its display; later calls do nothing. It goes again
// when JUCE closes its display (when the module's last user is gone), putting the host's
// handler back.
void keepOwnErrorsFromHost();

} // namespace tessary::xerrors
