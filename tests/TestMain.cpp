#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // These tests paint headless. With DISPLAY unset the framework would try :0, which may be a desktop
    // or another test's X server; a name no server answers to keeps them without a display everywhere.
    setenv ("DISPLAY", ":", 1);
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
