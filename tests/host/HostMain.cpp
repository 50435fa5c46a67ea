/*
 * Sets up X error tolerance, a private test home and JUCE's GUI, then runs every registered test.
 */
#include "../support/TestHome.h"
#include "../support/TolerateXErrors.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    tolerateXErrors();
    TestHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
