// The built standalone program, started as a user starts it, in a real window on an X display: CTest
// runs this program through with-display.sh. It finds the window, looks at what it shows, closes it the
// way a window manager asks, and checks that the program saved its settings and ended cleanly.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

struct Rgb
{
    int r = 0, g = 0, b = 0;
};

class StandaloneWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display; ctest runs this through tests/with-display.sh";
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        home = fs::temp_directory_path() / ("tamborn64-standalone-" + std::to_string (getpid()) + "-" + std::to_string (rand()));
        fs::create_directories (home);
    }

    void TearDown() override
    {
        if (child > 0)
        {
            kill (child, SIGKILL);
            waitpid (child, nullptr, 0);
        }
        if (display != nullptr)
            XCloseDisplay (display);
        fs::remove_all (home);
    }

    void start()
    {
        log = home / "output.txt";
        child = fork();
        if (child == 0)
        {
            setenv ("HOME", home.c_str(), 1);
            const auto fd = ::open (log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2 (fd, 1);
            dup2 (fd, 2);
            execl (TAMBORN64_STANDALONE_BINARY, TAMBORN64_STANDALONE_BINARY, (char*) nullptr);
            _exit (127);
        }
    }

    // The top-level window whose name is the product's, once it is mapped.
    Window findWindow (double timeoutSeconds)
    {
        const auto end = Clock::now() + std::chrono::duration<double> (timeoutSeconds);
        while (Clock::now() < end)
        {
            Window root, parent, *children = nullptr;
            unsigned int count = 0;
            Window result = 0;
            if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count))
            {
                for (unsigned int i = 0; i < count && result == 0; ++i)
                {
                    XWindowAttributes attributes;
                    if (windowName (children[i]) == "Tamborn 64" && XGetWindowAttributes (display, children[i], &attributes)
                        && attributes.map_state == IsViewable)
                        result = children[i];
                }
                if (children != nullptr)
                    XFree (children);
            }
            if (result != 0)
                return result;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return 0;
    }

    // The window's name as the framework sets it: WM_NAME, of type UTF8_STRING, which XFetchName misses.
    std::string windowName (Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::string name;
        if (XGetWindowProperty (display, window, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format, &items,
                                &remaining, &data) == Success && data != nullptr)
        {
            if (format == 8)
                name.assign (reinterpret_cast<const char*> (data), items);
            XFree (data);
        }
        return name;
    }

    Rgb pixel (Window window, int x, int y)
    {
        Rgb c;
        if (auto* image = XGetImage (display, window, x, y, 1, 1, AllPlanes, ZPixmap))
        {
            const auto p = XGetPixel (image, 0, 0);
            c = { (int) ((p >> 16) & 0xff), (int) ((p >> 8) & 0xff), (int) (p & 0xff) };
            XDestroyImage (image);
        }
        return c;
    }

    template <typename Condition>
    bool waitFor (Condition&& condition, double timeoutSeconds)
    {
        const auto end = Clock::now() + std::chrono::duration<double> (timeoutSeconds);
        while (! condition())
        {
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return true;
    }

    // A left click at a point of the window, as the pointer would make it.
    void clickAt (Window window, int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window unused;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &unused);
        XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, 50);
        XFlush (display);
    }

    std::string output() const
    {
        std::ifstream in (log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    Display* display = nullptr;
    fs::path home, log;
    pid_t child = -1;
};
} // namespace

TEST_F (StandaloneWindow, OpensTheEditorAtItsSizeAndClosesCleanlySavingItsSettings)
{
    start();
    const auto window = findWindow (20.0);
    ASSERT_NE (window, 0u) << output();

    // The editor at 100 % is 1245 x 940. Without a window manager the framework draws the window's frame
    // itself: an equal border on the left, right and bottom, and above the editor its title bar and the
    // muted-input bar.
    XWindowAttributes attributes;
    ASSERT_TRUE (waitFor ([&] { return XGetWindowAttributes (display, window, &attributes) && attributes.width >= 1245; }, 10.0));
    const int border = (attributes.width - 1245) / 2;
    EXPECT_EQ (attributes.width, 1245 + 2 * border);
    EXPECT_LE (border, 8) << attributes.width;
    const int editorLeft = border, editorTop = attributes.height - border - 940;
    EXPECT_GE (editorTop, 0) << attributes.height;

    // The amplifier's front shows: the tuner's dark window and the gold of the knob strip.
    const double s = 1245.0 / 1489.0;
    const int tunerX = editorLeft + (int) (1110.0 * s), tunerY = editorTop + 84 + (int) (370.0 * s);
    EXPECT_TRUE (waitFor ([&] { const auto c = pixel (window, tunerX, tunerY); return c.r == 0x0A && c.g == 0x10 && c.b == 0x12; }, 10.0));
    EXPECT_TRUE (waitFor ([&] { const auto c = pixel (window, editorLeft + (int) (700.0 * s), editorTop + 699 + 25); return c.r > 150 && c.r > c.b + 40; }, 10.0));

    // With no window manager there is no close request from the desktop: the user presses the close
    // button of the framework's own title bar, at its right end, above the muted-input bar.
    const int titleBar = editorTop - border - 30;
    ASSERT_GT (titleBar, 0);
    clickAt (window, attributes.width - border - (int) (0.66 * titleBar), border + titleBar / 2);
    int status = -1;
    ASSERT_TRUE (waitFor ([&] { return waitpid (child, &status, WNOHANG) == child; }, 20.0)) << output();
    child = -1;
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status << "\n" << output();
    EXPECT_EQ (output().find ("JUCE Assertion failure"), std::string::npos) << output();
    EXPECT_TRUE (fs::exists (home / ".config" / "Tamborn 64" / "Tamborn 64.settings"));
}
