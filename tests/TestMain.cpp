#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
/** The on-screen lane runs under Xvfb without a window manager, where some of
    the framework's window-manager requests fail with an X error; Xlib's
    default handler would end the process on the first one. */
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

/** Gives this test process a home folder of its own, so tests that read or
    write the per-user settings never meet another process's files (ctest runs
    the cases in parallel) nor the developer's real ones. */
std::string makeProcessHome()
{
    // A helper process started by a test shares its parent's home on purpose.
    if (std::getenv ("TONVEIL_TEST_SHARED_HOME") != nullptr)
        return {};

    // Inside the build tree, never the developer's real home.
    std::string pattern = std::string (TONVEIL_TEST_HOME) + "/tonveil-test-XXXXXX";

    if (mkdtemp (pattern.data()) == nullptr)
        return {};

    setenv ("HOME", pattern.c_str(), 1);
    return pattern;
}

/** Headless unless the test runs in the on-screen lane: a display name that
    cannot exist keeps the framework from trying the default X server. */
void chooseDisplay()
{
    if (std::getenv ("TONVEIL_ON_SCREEN") == nullptr)
        setenv ("DISPLAY", ":none", 1);
    else
        XSetErrorHandler (ignoreXErrors);
}

/** librsvg renders filters on a pool of Rust worker threads whose
    synchronisation ThreadSanitizer cannot see (the library is not
    instrumented). Under ThreadSanitizer the pool gets a single thread, which
    renders the same images without handing work between threads; every
    thread of our own is unchanged. */
void limitRendererThreads()
{
#if defined(__SANITIZE_THREAD__)
    setenv ("RAYON_NUM_THREADS", "1", 0);
#endif
}
} // namespace

// The framework's message loop must exist for graph rebuilds, asynchronous
// updates and file-change delivery; tests pump it with TestHelpers.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto home = makeProcessHome();
    chooseDisplay();
    limitRendererThreads();

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    if (! home.empty())
        juce::File (home).deleteRecursively();

    return result;
}
