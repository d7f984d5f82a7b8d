#pragma once

// The built module loaded in the test host on a factory preset, with its editor open in a window
// of the host, as the measuring and the resizing tests use it.

#include "support/HostedPlugins.h"
#include "testhost/EditorHost.h"
#include "testhost/TestHost.h"

#include <memory>

namespace peditortest
{

struct HostedEditor
{
    std::unique_ptr<vorlhost::HostedPlugin> plugin;
    std::unique_ptr<vorlhost::EditorWindow> window; // closed before the plug-in goes

    ~HostedEditor() { window.reset(); }

    // Loads the module, selects the program by name and opens the editor at the screen's top
    // left; false, with a reason, when any of it fails.
    bool open (const juce::String& program, juce::String& error)
    {
        plugin = vorltest::loadBuiltPlugin();
        if (plugin == nullptr)
        {
            error = "the built module did not load";
            return false;
        }
        if (! plugin->setProgram (vorltest::programIndex (plugin->getInstance(), program), error))
            return false;
        window = vorlhost::EditorWindow::open (plugin->getInstance(), { 0, 0 }, error);
        return window != nullptr;
    }
};

} // namespace peditortest
