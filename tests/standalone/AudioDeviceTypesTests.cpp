#include <gtest/gtest.h>

#include <juce_audio_devices/juce_audio_devices.h>

// The standalone's audio settings list the device types the library was built with.
TEST (StandaloneAudioTests, DeviceTypesOfferJackBesideAlsa)
{
    juce::AudioDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes (types); // makes the types without scanning, so no server is asked
    juce::StringArray names;
    for (auto* type : types)
        names.add (type->getTypeName());
    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ");
}
