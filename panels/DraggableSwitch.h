#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tamborn64::ui
{
// A photographed lever cut out of SWITCHES.png, moved by vertical drags. It holds no parameter: its owner
// connects it to a hidden control that carries the attachment, through onPositionChanged one way and
// setPosition without notification the other, so that neither echoes the other.
class DraggableSwitch : public juce::Component
{
public:
    explicit DraggableSwitch (int numberOfPositions);
    ~DraggableSwitch() override;

    // Clamped to 0..numPositions - 1; ends any cross-fade shown.
    void setPosition (int newPosition, bool notify);
    void setArtworkScale (float newScale);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void (int)> onPositionChanged;
    const int numPositions;
    int position = 0;
    float dragPosition = 0.0f;  // what is shown; differs from position only while dragging
    bool dragging = false;
    float dragStartY = 0.0f;
    float dragStartPosition = 0.0f;
    float artworkScale = 1.0f;  // the owner's width / 1489
    bool tunerStyle = false;    // one frame at a time from the white-cut copy; clicks cycle
    float centreX = 0.0f, centreY = 0.0f;
    bool hasCentre = false;     // else the pivot is the centre of the bounds

    // Where frame i (0 down, 1 centre, 2 up) lies in SWITCHES.png, in image pixels.
    static juce::Rectangle<float> frameSourceRect (int frame, int imageWidth);

    // SWITCHES.png with the near-white areas connected to its border made transparent; made once.
    static const juce::Image& getTransparentSwitchImage();
    static juce::Image createTransparentSwitchImage (const juce::Image& source);

private:
    juce::Point<float> pivot() const noexcept;
    void paintNormal (juce::Graphics&);
    void paintTuner (juce::Graphics&);
    void drawSwitchFrame (juce::Graphics&, const juce::Image& artwork, int frame, float opacity, float scale,
                          juce::Point<float> at) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableSwitch)
};
} // namespace tamborn64::ui
