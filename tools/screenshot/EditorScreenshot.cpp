// KorvendelScreenshot: opens the plug-in's editor in a real window on the X display, runs a sine
// through the processor so that the meters move, and saves a picture of the window as PNG.
//
//   KorvendelScreenshot <out.png>        (run under Xvfb by scripts/screenshot.sh)
//
// It works in a scratch home folder of its own, and its update check goes to a closed local port.
#include "WindowCapture.h"

#include "editor/VellumarkAudioProcessorEditor.h"
#include "presets/ProductFolders.h"
#include "processor/VellumarkAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace
{
constexpr int expectedWidth = 1050, expectedHeight = 242;

/** A scratch home with its own XDG folders, removed again when the tool ends. */
class ScratchHome
{
public:
    ScratchHome()
    {
        const char* temp = std::getenv ("TMPDIR");
        const std::filesystem::path base = (temp != nullptr && *temp != 0) ? temp : "/tmp";
        std::error_code error;
        std::filesystem::create_directories (base, error);

        std::string pattern = (base / "korvendel-screenshot-XXXXXX").string();
        if (mkdtemp (pattern.data()) == nullptr)
            return;

        root = pattern;
        const auto home = root / "home";
        const auto runtime = root / "runtime";
        for (const auto& folder : { home / "Documents", home / ".config", home / ".local/share", home / ".cache",
                                    runtime, root / "tmp" })
            std::filesystem::create_directories (folder);
        std::filesystem::permissions (runtime, std::filesystem::perms::owner_all,
                                      std::filesystem::perm_options::replace);

        setenv ("HOME", home.c_str(), 1);
        setenv ("TMPDIR", (root / "tmp").c_str(), 1);
        setenv ("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv ("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        setenv ("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        setenv ("XDG_DOCUMENTS_DIR", (home / "Documents").c_str(), 1);
        setenv ("NO_PROXY", "127.0.0.1,localhost", 1);
        setenv ("no_proxy", "127.0.0.1,localhost", 1);
    }

    ~ScratchHome()
    {
        std::error_code ignored;
        if (! root.empty())
            std::filesystem::remove_all (root, ignored);
    }

    bool isValid() const { return ! root.empty(); }

private:
    std::filesystem::path root;
};

/** A port on 127.0.0.1 on which nothing listens: a request to it fails at once. */
int closedLocalPort()
{
    juce::StreamingSocket socket;
    if (! socket.createListener (0, "127.0.0.1"))
        return 9;
    const int port = socket.getBoundPort();
    socket.close();
    return port;
}

/** The settings file that the processor reads: the update check goes to a closed local port. */
bool writeSettings()
{
    const auto folder = Utils::getDocumentsProductFolder();
    if (folder == juce::File())
        return false;

    auto* settings = new juce::DynamicObject();
    settings->setProperty ("ServiceURL", "http://127.0.0.1:" + juce::String (closedLocalPort()));
    settings->setProperty ("Scale", "1");
    return folder.getChildFile ("Korvendel.cfg").replaceWithText (juce::JSON::toString (juce::var (settings)));
}

/** Feeds one block of a sine (a fifth above A3, at -6 dB) through the processor. */
void processSineBlock (VellumarkAudioProcessor& processor, juce::AudioBuffer<float>& buffer, double& phase)
{
    const double step = 2.0 * juce::MathConstants<double>::pi * 330.0 / 48000.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i, phase += step)
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, 0.5f * (float) std::sin (phase));

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

/** A picture that shows more than a handful of colours is a drawn editor, not an empty window. */
bool looksDrawn (const WindowCapture::Pixels& pixels)
{
    std::set<std::uint32_t> colours;
    for (auto p : pixels.argb)
        if (colours.insert (p).second && colours.size() > 200)
            return true;
    return false;
}

int run (const juce::File& output)
{
    if (! writeSettings())
    {
        std::fprintf (stderr, "cannot write the settings file\n");
        return 1;
    }

    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);

    VellumarkAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    double phase = 0.0;

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (0);
    editor->setVisible (true);

    auto* messages = juce::MessageManager::getInstance();
    auto* peer = editor->getPeer();
    const auto window = peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0ul;

    // About a second of audio, with the message loop running between blocks: the window is mapped,
    // the meters follow the levels and everything has been painted.
    for (int round = 0; round < 100 || (round < 1000 && ! WindowCapture::isViewable (window)); ++round)
    {
        processSineBlock (processor, buffer, phase);
        messages->runDispatchLoopUntil (10);
    }
    editor->repaint();
    messages->runDispatchLoopUntil (200);

    const auto pixels = WindowCapture::capture (window);
    editor.reset();
    processor.releaseResources();

    if (pixels.width != expectedWidth || pixels.height != expectedHeight || ! looksDrawn (pixels))
    {
        std::fprintf (stderr, "the window showed %d x %d pixels, not a drawn editor of %d x %d\n",
                      pixels.width, pixels.height, expectedWidth, expectedHeight);
        return 1;
    }

    juce::Image image (juce::Image::ARGB, pixels.width, pixels.height, false);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels.argb[(size_t) (y * pixels.width + x)]));

    output.getParentDirectory().createDirectory();
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::fprintf (stderr, "cannot write %s\n", output.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("wrote %s (%d x %d)\n", output.getFullPathName().toRawUTF8(), pixels.width, pixels.height);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: KorvendelScreenshot <out.png>\n");
        return 2;
    }

    // The output path is taken before the home folder moves.
    const auto output = std::filesystem::absolute (argv[1]).string();

    ScratchHome home;
    if (! home.isValid())
        return 1;

    WindowCapture::installTolerantErrorHandler();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = run (juce::File (output));
    }
    return result;
}
