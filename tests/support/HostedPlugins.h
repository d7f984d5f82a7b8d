#pragma once

// The built VST3 bundle (VORL_BUNDLE_PATH) through the project's test host, for suites that load
// it: failures are reported as test failures with the host's reason.

#include "testhost/TestHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace vorltest
{

// The bundle loaded and prepared with the setup; null (and a failure) when it does not load.
inline std::unique_ptr<vorlhost::HostedPlugin> loadBuiltPlugin (const vorlhost::HostedPlugin::Setup& setup = {})
{
    juce::String error;
    auto plugin = vorlhost::HostedPlugin::load (juce::File (VORL_BUNDLE_PATH), setup, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// The index of the hosted parameter with the given name; -1 (and a failure) when there is none.
inline int hostedParameterIndex (const vorlhost::HostedPlugin& plugin, const juce::String& name)
{
    juce::String error;
    const int index = plugin.findParameter (name, error);
    EXPECT_GE (index, 0) << error;
    return index;
}

} // namespace vorltest
