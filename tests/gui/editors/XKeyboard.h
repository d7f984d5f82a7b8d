#pragma once

// Key presses as a user's keyboard makes them: XTEST events on the X display, which go to the
// window that holds the X input focus. libX11 and libXtst are loaded on first use.

#include <dlfcn.h>

#include <string>

namespace editortest
{

class XKeyboard
{
public:
    XKeyboard()
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr || xtst == nullptr)
            return;
        openDisplay = (OpenDisplay) dlsym (x11, "XOpenDisplay");
        closeDisplay = (CloseDisplay) dlsym (x11, "XCloseDisplay");
        stringToKeysym = (StringToKeysym) dlsym (x11, "XStringToKeysym");
        keysymToKeycode = (KeysymToKeycode) dlsym (x11, "XKeysymToKeycode");
        flush = (Flush) dlsym (x11, "XSync");
        fakeKey = (FakeKey) dlsym (xtst, "XTestFakeKeyEvent");
        if (openDisplay != nullptr && closeDisplay != nullptr && stringToKeysym != nullptr && keysymToKeycode != nullptr
            && flush != nullptr && fakeKey != nullptr)
            display = openDisplay (nullptr);
    }

    ~XKeyboard()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    bool isValid() const noexcept { return display != nullptr; }

    // Types lower-case letters and digits, one press and release each.
    bool type (const std::string& text)
    {
        if (display == nullptr)
            return false;
        for (char c : text)
        {
            const char name[2] = { c, 0 };
            const auto code = keysymToKeycode (display, stringToKeysym (name));
            if (code == 0)
                return false;
            fakeKey (display, code, 1, 0);
            fakeKey (display, code, 0, 0);
        }
        flush (display, 0);
        return true;
    }

private:
    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using StringToKeysym = unsigned long (*) (const char*);
    using KeysymToKeycode = unsigned char (*) (void*, unsigned long);
    using Flush = int (*) (void*, int);
    using FakeKey = int (*) (void*, unsigned int, int, unsigned long);

    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    StringToKeysym stringToKeysym = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
    Flush flush = nullptr;
    FakeKey fakeKey = nullptr;
};

} // namespace editortest
