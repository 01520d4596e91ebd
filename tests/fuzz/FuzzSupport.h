#pragma once

// What the fuzz targets share: the framework started once, a private HOME on a memory file system (saves
// flush to disk), and checks that abort, so that libFuzzer reports the input as a finding.
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzzsupport
{
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "\nViolation: %s\n", what);
    std::abort();
}

inline void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

// Starts the framework and points HOME at a new empty folder, removed when the program ends. Returns it.
inline juce::File initialise()
{
    static const auto home = []
    {
        static auto* framework = new juce::ScopedJuceInitialiser_GUI(); // for the whole run
        juce::ignoreUnused (framework);
        const std::filesystem::path base = std::filesystem::exists ("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = (base / "tamborn64-fuzz-XXXXXX").string();
        if (mkdtemp (pattern.data()) == nullptr)
            fail ("cannot make a temporary HOME");
        setenv ("HOME", pattern.c_str(), 1);
        static std::string toRemove = pattern;
        std::atexit ([] { std::error_code ignored; std::filesystem::remove_all (toRemove, ignored); });
        return juce::File (juce::String (pattern));
    }();
    return home;
}
} // namespace fuzzsupport
