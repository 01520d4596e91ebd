// The built standalone program, started as a user starts it, in a real window on an X display: CTest
// runs this program through with-display.sh. It finds the window, looks at what it shows, clicks and types
// as a user does, closes it the way a window manager asks, and checks that the program ended cleanly.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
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
#include <vector>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

struct Rgb
{
    int r = 0, g = 0, b = 0;
    int lowest() const { return std::min ({ r, g, b }); }
    int highest() const { return std::max ({ r, g, b }); }
};

// Where the 1245 x 940 editor (100 %) lies in its window. Without a window manager the framework draws
// the window's frame itself: an equal border on the left, right and bottom, and above the editor its
// title bar and the muted-input bar.
struct EditorFrame
{
    int width = 0, height = 0, border = 0, left = 0, top = 0;
};

struct Point
{
    int x = 0, y = 0;
};

// The amplifier front is 1489 units wide; its knob strip shows rows 736..1024 from editor y 699 on.
constexpr double ampScale = 1245.0 / 1489.0;
constexpr int ampStripTop = 699;
// The top bar shows TopBar.png from x 21, y 331 over 1939 units.
constexpr double topBarScale = 1245.0 / 1939.0;

// The input jacks' centres on the amplifier front: Channel I Top, Channel I Bottom, Channel II Top,
// Channel II Bottom (the values of "ampInput").
constexpr double jackCentres[4][2] { { 1163.5, 811.5 }, { 1163.5, 881.0 }, { 1287.5, 811.5 }, { 1287.5, 881.0 } };

Point jackCentre (const EditorFrame& frame, int jack)
{
    return { frame.left + (int) (jackCentres[jack][0] * ampScale),
             frame.top + ampStripTop + (int) ((jackCentres[jack][1] - 736.0) * ampScale) };
}

std::string readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool isOnPath (const std::string& program)
{
    std::stringstream path (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "");
    std::string folder;
    while (std::getline (path, folder, ':'))
        if (! folder.empty() && fs::exists (fs::path (folder) / program))
            return true;
    return false;
}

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

    // The top-level window of that name, once it is mapped.
    Window findWindow (double timeoutSeconds, const std::string& name = "Tamborn 64")
    {
        Window result = 0;
        waitFor ([&] { return (result = mappedWindowNamed (name)) != 0; }, timeoutSeconds);
        return result;
    }

    Window mappedWindowNamed (const std::string& name)
    {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        Window result = 0;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count))
        {
            for (unsigned int i = 0; i < count && result == 0; ++i)
            {
                XWindowAttributes attributes;
                if (windowName (children[i]) == name && XGetWindowAttributes (display, children[i], &attributes)
                    && attributes.map_state == IsViewable)
                    result = children[i];
            }
            if (children != nullptr)
                XFree (children);
        }
        return result;
    }

    // Waits for the window to take the editor's width, then works out where the editor lies in it.
    EditorFrame editorFrame (Window window)
    {
        XWindowAttributes attributes;
        EditorFrame frame;
        if (! waitFor ([&] { return XGetWindowAttributes (display, window, &attributes) && attributes.width >= 1245; }, 10.0))
            return frame;
        frame.width = attributes.width;
        frame.height = attributes.height;
        frame.border = (attributes.width - 1245) / 2;
        frame.left = frame.border;
        frame.top = attributes.height - frame.border - 940;
        return frame;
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

    Rgb pixel (Window window, int x, int y) { return meanColour (window, x, y, 1, 1); }

    // The mean colour of a rectangle of the window.
    Rgb meanColour (Window window, int x, int y, int w, int h)
    {
        Rgb c;
        const auto pixels = grab (window, x, y, w, h);
        if (pixels.empty())
            return c;
        for (const auto p : pixels)
        {
            c.r += (int) ((p >> 16) & 0xff);
            c.g += (int) ((p >> 8) & 0xff);
            c.b += (int) (p & 0xff);
        }
        const int n = (int) pixels.size();
        return { c.r / n, c.g / n, c.b / n };
    }

    // The pixels of a rectangle of the window, row by row; empty when it cannot be read.
    std::vector<unsigned long> grab (Window window, int x, int y, int w, int h)
    {
        std::vector<unsigned long> pixels;
        if (auto* image = XGetImage (display, window, x, y, (unsigned int) w, (unsigned int) h, AllPlanes, ZPixmap))
        {
            for (int row = 0; row < h; ++row)
                for (int column = 0; column < w; ++column)
                    pixels.push_back (XGetPixel (image, column, row) & 0xffffff);
            XDestroyImage (image);
        }
        return pixels;
    }

    // The jack whose photograph shows the cable: the plug's light metal at the jack's centre and the black
    // cable hanging straight down from it (31 units below), where an empty jack shows its dark hole and the
    // gold panel. -1 when no jack, or more than one, looks like that.
    int jackWithCable (Window window, const EditorFrame& frame)
    {
        int found = -1;
        for (int i = 0; i < 4; ++i)
        {
            const auto centre = jackCentre (frame, i);
            const auto plug = meanColour (window, centre.x - 2, centre.y - 2, 5, 5);
            const auto below = meanColour (window, centre.x - 2, centre.y + (int) (31.0 * ampScale) - 2, 5, 5);
            if (plug.lowest() > 100 && below.highest() < 60)
            {
                if (found >= 0)
                    return -1;
                found = i;
            }
        }
        return found;
    }

    // A click at the centre of a top-bar control, given as its TopBar.png rectangle.
    void clickTopBar (Window window, const EditorFrame& frame, double x, double y, double w, double h)
    {
        clickAt (window, frame.left + (int) ((x - 21.0 + w / 2.0) * topBarScale),
                 frame.top + (int) ((y - 331.0 + h / 2.0) * topBarScale));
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

    void clickAt (Window window, Point point) { clickAt (window, point.x, point.y); }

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

    // A key pressed and released, with Shift held when the key gives the symbol only shifted.
    void typeKey (KeySym symbol)
    {
        const auto code = XKeysymToKeycode (display, symbol);
        ASSERT_NE (code, 0) << "no key gives the symbol " << symbol;
        const bool shifted = XkbKeycodeToKeysym (display, code, 0, 0) != symbol;
        ASSERT_TRUE (! shifted || XkbKeycodeToKeysym (display, code, 0, 1) == symbol) << symbol;
        const auto shift = XKeysymToKeycode (display, XK_Shift_L);
        if (shifted)
            XTestFakeKeyEvent (display, shift, True, CurrentTime);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent (display, shift, False, CurrentTime);
        XFlush (display);
    }

    // Printable ASCII typed key by key (their keysyms are their character codes).
    void typeText (const std::string& text)
    {
        for (const char c : text)
            ASSERT_NO_FATAL_FAILURE (typeKey ((KeySym) (unsigned char) c));
    }

    // Keys go to the window that holds the X input focus: the framework gives it to a dialog it shows.
    bool waitForKeyboardFocus (Window window)
    {
        return waitFor ([&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus (display, &focus, &revert);
            return focus == window;
        }, 10.0);
    }

    // A user clicks the file-name box of the framework's own file dialog, types and presses Return. The
    // dialog keeps its buttons in its bottom 46 pixels and the box 26 to 4 pixels above them, across its width.
    void typeIntoFileDialog (Window dialog, const std::string& text)
    {
        XWindowAttributes attributes;
        ASSERT_TRUE (XGetWindowAttributes (display, dialog, &attributes));
        clickAt (dialog, attributes.width / 2, attributes.height - 46 - 15);
        ASSERT_TRUE (waitForKeyboardFocus (dialog));
        ASSERT_NO_FATAL_FAILURE (typeText (text));
    }

    // The user presses the close button of the framework's own title bar, at its right end, above the
    // muted-input bar (with no window manager there is no close request from the desktop).
    void closeAndExpectCleanExit (Window window, const EditorFrame& frame)
    {
        const int titleBar = frame.top - frame.border - 30;
        ASSERT_GT (titleBar, 0);
        clickAt (window, frame.width - frame.border - (int) (0.66 * titleBar), frame.border + titleBar / 2);
        expectCleanExit();
    }

    // The program ends by itself, with status 0 and no assertion in its output.
    void expectCleanExit()
    {
        int status = -1;
        ASSERT_TRUE (waitFor ([&] { return waitpid (child, &status, WNOHANG) == child; }, 20.0)) << output();
        child = -1;
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status << "\n" << output();
        EXPECT_EQ (output().find ("JUCE Assertion failure"), std::string::npos) << output();
    }

    std::string output() const { return readFile (log); }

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

    const auto frame = editorFrame (window);
    ASSERT_GE (frame.width, 1245);
    EXPECT_EQ (frame.width, 1245 + 2 * frame.border);
    EXPECT_LE (frame.border, 8) << frame.width;
    EXPECT_GE (frame.top, 0) << frame.height;

    // The amplifier's front shows: the tuner's dark window and the gold of the knob strip.
    const double s = ampScale;
    const int tunerX = frame.left + (int) (1110.0 * s), tunerY = frame.top + 84 + (int) (370.0 * s);
    EXPECT_TRUE (waitFor ([&] { const auto c = pixel (window, tunerX, tunerY); return c.r == 0x0A && c.g == 0x10 && c.b == 0x12; }, 10.0));
    EXPECT_TRUE (waitFor ([&] { const auto c = pixel (window, frame.left + (int) (700.0 * s), frame.top + ampStripTop + 25); return c.r > 150 && c.r > c.b + 40; }, 10.0));

    ASSERT_NO_FATAL_FAILURE (closeAndExpectCleanExit (window, frame));
    EXPECT_TRUE (fs::exists (home / ".config" / "Tamborn 64" / "Tamborn 64.settings"));
}

// A guitarist moves the cable to another jack, saves that as a preset through the SAVE button's dialog,
// moves the cable back and gets the saved sound again through the LOAD button's dialog, typing in the
// framework's own file dialogs.
TEST_F (StandaloneWindow, SavesAUserPresetThroughTheSaveDialogAndLoadsItBackThroughTheLoadDialog)
{
    ASSERT_FALSE (isOnPath ("zenity") || isOnPath ("kdialog")) << "the framework would show the desktop's file dialog, not its own";
    start();
    const auto window = findWindow (20.0);
    ASSERT_NE (window, 0u) << output();
    const auto frame = editorFrame (window);
    ASSERT_GE (frame.width, 1245) << output();
    ASSERT_GE (frame.top, 0);

    // Program 0 puts the cable in Channel I Top; the user plugs it into Channel II Bottom.
    ASSERT_TRUE (waitFor ([&] { return jackWithCable (window, frame) == 0; }, 10.0)) << jackWithCable (window, frame);
    clickAt (window, jackCentre (frame, 3));
    ASSERT_TRUE (waitFor ([&] { return jackWithCable (window, frame) == 3; }, 10.0)) << jackWithCable (window, frame);

    // The text of the preset box, between its arrows: "Tamborn Lead" now.
    const auto presetText = [&] {
        return grab (window, frame.left + (int) ((780.0 - 21.0 + 60.0) * topBarScale), frame.top + (int) ((337.0 - 331.0) * topBarScale),
                     (int) ((458.0 - 120.0) * topBarScale), (int) (108.0 * topBarScale));
    };
    const auto factoryNameShown = presetText();
    ASSERT_FALSE (factoryNameShown.empty());

    clickTopBar (window, frame, 613, 370, 44, 52); // SAVE
    const auto saveDialog = findWindow (20.0, "Save user preset as");
    ASSERT_NE (saveDialog, 0u) << output();
    // The box proposes the factory program's name, selected, so typing replaces it.
    ASSERT_NO_FATAL_FAILURE (typeIntoFileDialog (saveDialog, "Crunch II Lo"));
    ASSERT_NO_FATAL_FAILURE (typeKey (XK_Return));

    const auto preset = home / ".config" / "Tamborn 64" / "Presets" / "Crunch II Lo.tb64preset";
    ASSERT_TRUE (waitFor ([&] { return fs::is_regular_file (preset); }, 20.0)) << output();
    EXPECT_TRUE (waitFor ([&] { return mappedWindowNamed ("Save user preset as") == 0; }, 10.0));
    const auto bytes = readFile (preset);
    EXPECT_EQ (bytes.substr (0, 4), "VC2!");
    EXPECT_NE (bytes.find ("presetName=\"Crunch II Lo\""), std::string::npos);
    EXPECT_NE (bytes.find ("<PARAM id=\"ampInput\" value=\"3"), std::string::npos);
    // The box shows another name now, the preset's: two reads alike, so that no half-drawn box is kept.
    std::vector<unsigned long> presetNameShown;
    EXPECT_TRUE (waitFor ([&] {
        auto previous = std::move (presetNameShown);
        presetNameShown = presetText();
        return ! presetNameShown.empty() && presetNameShown != factoryNameShown && presetNameShown == previous;
    }, 10.0));

    // Back into Channel I Top.
    clickAt (window, jackCentre (frame, 0));
    ASSERT_TRUE (waitFor ([&] { return jackWithCable (window, frame) == 0; }, 10.0)) << jackWithCable (window, frame);

    clickTopBar (window, frame, 532, 370, 44, 52); // LOAD
    const auto loadDialog = findWindow (20.0, "Load user preset");
    ASSERT_NE (loadDialog, 0u) << output();
    // Return on a full path takes the dialog to the file's folder with the file's name in the box; Return
    // again opens it.
    ASSERT_NO_FATAL_FAILURE (typeIntoFileDialog (loadDialog, preset.string()));
    ASSERT_NO_FATAL_FAILURE (typeKey (XK_Return));
    ASSERT_NO_FATAL_FAILURE (typeKey (XK_Return));

    EXPECT_TRUE (waitFor ([&] { return jackWithCable (window, frame) == 3; }, 20.0)) << jackWithCable (window, frame) << "\n" << output();
    EXPECT_TRUE (waitFor ([&] { return mappedWindowNamed ("Load user preset") == 0; }, 10.0));
    EXPECT_TRUE (waitFor ([&] { return presetText() == presetNameShown; }, 10.0));

    ASSERT_NO_FATAL_FAILURE (closeAndExpectCleanExit (window, frame));
}

// The cabinet page's close cross closes the standalone's window, as its own close button does: the guitarist
// opens the cabinet page from the header's tab and presses the cross at the page's top right.
TEST_F (StandaloneWindow, TheCabinetPagesCloseCrossEndsTheProgramCleanly)
{
    start();
    const auto window = findWindow (20.0);
    ASSERT_NE (window, 0u) << output();
    const auto frame = editorFrame (window);
    ASSERT_GE (frame.width, 1245);

    // The CABINET tab, (930, 612, 353, 122) of the amplifier front, below the 84-pixel top bar.
    clickAt (window, frame.left + (int) ((930.0 + 353.0 / 2.0) * ampScale), frame.top + 84 + (int) ((612.0 + 61.0) * ampScale));
    // The window grows by the cabinet page's extra height: 1127 instead of 940 at 100 %.
    XWindowAttributes attributes;
    ASSERT_TRUE (waitFor ([&] { return XGetWindowAttributes (display, window, &attributes) && attributes.height == frame.height + 187; }, 10.0))
        << attributes.height;

    // The cross, (1392, 8, 51, 52) of the cabinet art's 1485 units across the art span 39..1451.5 of the
    // 1489-unit reference, from the top of the page (editor y 699).
    const double unit = (1451.5 - 39.0) * ampScale / 1485.0;
    clickAt (window, frame.left + (int) (39.0 * ampScale + (1392.0 + 25.5) * unit), frame.top + ampStripTop + (int) ((8.0 + 26.0) * unit));
    ASSERT_NO_FATAL_FAILURE (expectCleanExit());
    EXPECT_TRUE (fs::exists (home / ".config" / "Tamborn 64" / "Tamborn 64.settings"));
}
