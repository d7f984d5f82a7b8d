#pragma once

// The host's handler for X protocol errors.
//
// Xlib's default handler ends the process on any error. JUCE installs a handler of its own only
// in a standalone application, so a plug-in (and the JUCE of a host that is not a JUCE
// application) relies on the host's: desktop hosts install one through their toolkit. Windows
// of other clients on the same display come and go at any time, and JUCE asks about some of them
// (the window that has the focus may belong to another program and vanish between two
// requests): such a request fails with BadWindow. The handler reports those and goes on; every
// other error stays fatal, so a malformed request of our own still stops the process.

namespace vorlhost
{

// Installs the handler once per process; later calls do nothing. False when libX11 is missing.
bool installXErrorHandler();

// How many BadWindow errors the handler has survived so far.
int survivedXErrors();

// The process's X error handler, set or read through the process's libX11, the one JUCE loads
// too (Xlib keeps one handler for the whole process, and tells which one is installed only by
// replacing it). Handler is Xlib's XErrorHandler; this header leaves Xlib's out. Both give null
// when libX11 is missing.
template <typename Handler>
Handler setXErrorHandler (Handler handler); // gives back the handler it replaces
template <typename Handler>
Handler installedXErrorHandler();

namespace detail
{
using AnyFunction = void (*)();
AnyFunction exchangeXErrorHandler (AnyFunction handler);
AnyFunction readXErrorHandler();
} // namespace detail

template <typename Handler>
Handler setXErrorHandler (Handler handler)
{
    return reinterpret_cast<Handler> (detail::exchangeXErrorHandler (reinterpret_cast<detail::AnyFunction> (handler)));
}

template <typename Handler>
Handler installedXErrorHandler()
{
    return reinterpret_cast<Handler> (detail::readXErrorHandler());
}

} // namespace vorlhost
