#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The two-line link to the maker's web tool. The hyperlink base keeps the
    URL and opens it on a click; only the look is ours. */
class WebToolLinkButton : public juce::HyperlinkButton
{
public:
    WebToolLinkButton (const juce::String& linkText, const juce::URL& linkUrl) :
        juce::HyperlinkButton (linkText, linkUrl)
    {
    }
    ~WebToolLinkButton() override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebToolLinkButton)
};
