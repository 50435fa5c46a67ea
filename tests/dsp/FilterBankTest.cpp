/*
 * Tests FilterBank and its Biquad peaking sections. configure designs one section per band from a
 * sample rate and fourteen gains. process filters one sample on channel 0 or 1, keeping separate
 * state per channel, and reset or a fresh configure clears that state. Responses are measured by
 * driving the filters with sines or with constant and alternating inputs. The tests cover
 * pass-through, centre gain, cancellation, state handling, channel independence and where the high
 * bands sit at low rates.
 */
#include "dsp/FilterBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace ostrelo::kv
{
namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::vector<float> v (n);
    for (auto& x : v)
        x = (float) ((double) rng() / 4294967296.0 * 2.0 - 1.0);
    return v;
}

std::array<float, 14> someGains()
{
    return {3.7f, 5.0f, -7.0f, 0.25f, -1.06f, 2.0f, 0.63f, -3.5f, 1.0f, 0.92f, -0.94f, 4.0f, 2.74f, -5.5f};
}

/** Steady-state gain in dB of a sine of `frequency` through `process`,
    measured by correlation over a whole number of periods. */
template <typename Process>
double sineGainDb (Process&& process, double frequency, double rate)
{
    const double w = 2.0 * pi * frequency / rate;
    // Half a second lets even the 31.5 Hz band settle far below the tolerance.
    const int settle = (int) (0.5 * rate);
    for (int n = 0; n < settle; ++n)
        process ((float) std::sin (w * n));

    // Two seconds hold a whole number of periods for every frequency used here.
    const int length = (int) (2.0 * rate);
    double s = 0.0, c = 0.0;
    for (int n = settle; n < settle + length; ++n)
    {
        const double y = process ((float) std::sin (w * n));
        s += y * std::sin (w * n);
        c += y * std::cos (w * n);
    }
    // For a sine of amplitude A over whole periods, the sine and cosine sums reach A × length / 2
    // in quadrature, so twice their magnitude over length recovers A.
    return 20.0 * std::log10 (2.0 * std::hypot (s, c) / length);
}

/** Output level in dB that a constant input settles to (DC) or that an
    alternating +1/-1 input settles to (half the sample rate). */
template <typename Process>
double edgeGainDb (Process&& process, bool nyquist)
{
    float y = 0.0f;
    for (int n = 0; n < 20000; ++n)
        y = process (nyquist && (n % 2) ? -1.0f : 1.0f);
    return 20.0 * std::log10 (std::abs ((double) y));
}

//==============================================================================
TEST (FilterBank, NewBankPassesBothChannelsUnchanged)
{
    FilterBank bank;
    const auto left = noise (512, 1);
    const auto right = noise (512, 2);
    for (size_t n = 0; n < left.size(); ++n)
    {
        EXPECT_EQ (bank.process (left[n], 0), left[n]);
        EXPECT_EQ (bank.process (right[n], 1), right[n]);
    }
}

TEST (FilterBank, ZeroGainsPassThrough)
{
    for (const double rate : {22050.0, 44100.0, 48000.0, 96000.0})
    {
        FilterBank bank;
        bank.configure (rate, {});
        for (const auto& s : bank.sections)
        {
            // With zero gain the numerator must equal the denominator, so the section is the
            // identity.
            EXPECT_EQ (s.b0, 1.0);
            EXPECT_EQ (s.b1, s.a1);
            EXPECT_EQ (s.b2, s.a2);
        }

        const auto input = noise (2048, 3);
        for (int channel = 0; channel < 2; ++channel)
            for (const float x : input)
                EXPECT_NEAR (bank.process (x, channel), x, 1e-6f) << rate;
    }
}

//==============================================================================
class PeakSection : public ::testing::TestWithParam<double>
{
};

// A peaking section must reach its gain at the centre and 0 dB at both DC and Nyquist. An octave
// below the centre it must keep the gain's sign but fall at least 0.5 dB short of it.
TEST_P (PeakSection, GainAtCentreAndUnityAtEdges)
{
    const double gainDb = GetParam();
    auto fresh = [gainDb]
    {
        Biquad b;
        b.setPeak (48000.0, 1000.0, kBandQ, gainDb);
        return b;
    };

    auto atCentre = fresh();
    EXPECT_NEAR (sineGainDb ([&] (float x) { return atCentre.process (x, 0); }, 1000.0, 48000.0), gainDb, 1e-4);

    auto atDc = fresh();
    EXPECT_NEAR (edgeGainDb ([&] (float x) { return atDc.process (x, 0); }, false), 0.0, 1e-4);

    auto atNyquist = fresh();
    EXPECT_NEAR (edgeGainDb ([&] (float x) { return atNyquist.process (x, 0); }, true), 0.0, 1e-4);

    // Off the centre the response bends towards unity on both sides.
    auto below = fresh();
    const double halfOctaveDown = sineGainDb ([&] (float x) { return below.process (x, 0); }, 500.0, 48000.0);
    EXPECT_GT (std::abs (halfOctaveDown), 0.5);
    EXPECT_LT (std::abs (halfOctaveDown), std::abs (gainDb) - 0.5);
    EXPECT_EQ (halfOctaveDown > 0.0, gainDb > 0.0);
}

INSTANTIATE_TEST_SUITE_P (Biquad, PeakSection, ::testing::Values (6.0, -6.0),
                          [] (const auto& info) { return std::string (info.param > 0.0 ? "Boost" : "Cut"); });

TEST (Biquad, OppositeGainsCancel)
{
    Biquad up, down;
    up.setPeak (48000.0, 1000.0, kBandQ, 6.0);
    down.setPeak (48000.0, 1000.0, kBandQ, -6.0);
    for (const double f : {100.0, 700.0, 1000.0, 1500.0, 9000.0})
    {
        // Equal and opposite sections at the same frequency and Q must net 0 dB at every tested
        // frequency.
        const double total = sineGainDb ([&] (float x) { return down.process (up.process (x, 0), 0); }, f, 48000.0);
        EXPECT_NEAR (total, 0.0, 1e-4) << f;
    }
}

TEST (Biquad, SetPeakKeepsState)
{
    Biquad a, b;
    a.setPeak (48000.0, 1000.0, kBandQ, 6.0);
    b.setPeak (48000.0, 1000.0, kBandQ, 6.0);
    for (const float x : noise (64, 4))
    {
        a.process (x, 1);
        b.process (x, 1);
    }
    // Redesigning the coefficients must leave the delay state, indexed per channel, untouched.
    // Channel 1 was driven, so its state is nonzero.
    a.setPeak (48000.0, 2000.0, kBandQ, -3.0);
    Biquad c = b; // same state, redesigned below
    c.setPeak (48000.0, 2000.0, kBandQ, -3.0);
    EXPECT_EQ (a.z1, c.z1);
    EXPECT_EQ (a.z2, c.z2);
    EXPECT_NE (a.z1[1], 0.0);
}

//==============================================================================
TEST (FilterBank, ChannelsAreIndependent)
{
    FilterBank shared, leftOnly, rightOnly;
    shared.configure (48000.0, someGains());
    leftOnly.configure (48000.0, someGains());
    rightOnly.configure (48000.0, someGains());

    const auto left = noise (4096, 5);
    const auto right = noise (4096, 6);
    for (size_t n = 0; n < left.size(); ++n)
    {
        // One bank fed both channels in alternation must match two banks that each saw only one
        // channel.
        EXPECT_EQ (shared.process (left[n], 0), leftOnly.process (left[n], 0));
        EXPECT_EQ (shared.process (right[n], 1), rightOnly.process (right[n], 1));
    }
}

TEST (FilterBank, ResetMatchesFreshConfigure)
{
    FilterBank used, fresh;
    used.configure (44100.0, someGains());
    for (const float x : noise (1000, 7))
    {
        used.process (x, 0);
        used.process (-x, 1);
    }
    used.reset();
    fresh.configure (44100.0, someGains());

    const auto input = noise (1000, 8);
    for (const float x : input)
    {
        EXPECT_EQ (used.process (x, 0), fresh.process (x, 0));
        EXPECT_EQ (used.process (x, 1), fresh.process (x, 1));
    }
}

TEST (FilterBank, ConfigureClearsState)
{
    FilterBank used, fresh;
    used.configure (48000.0, someGains());
    for (const float x : noise (300, 9))
        used.process (x, 0);
    used.configure (48000.0, someGains());
    fresh.configure (48000.0, someGains());

    for (const float x : noise (300, 10))
        EXPECT_EQ (used.process (x, 0), fresh.process (x, 0));
}

//==============================================================================
struct PlacementCase
{
    std::string name;
    double rate;
    size_t band;
    double centreHz;
};

class BandPlacement : public ::testing::TestWithParam<PlacementCase>
{
};

// Bands above 0.45 × rate are placed at 0.45 × rate. At 22050 Hz the top band moves to 9922.5 Hz
// while 8 kHz stays put. At 16 kHz both upper bands sit at 7200 Hz. At 44.1 and 48 kHz the nominal
// centres remain.
TEST_P (BandPlacement, HighBandsFollowTheSampleRate)
{
    const auto& c = GetParam();
    std::array<float, 14> gains{};
    gains[c.band] = 6.0f;
    FilterBank bank;
    bank.configure (c.rate, gains);

    Biquad expected;
    expected.setPeak (c.rate, c.centreHz, kBandQ, 6.0);
    const auto& s = bank.sections[c.band];
    EXPECT_DOUBLE_EQ (s.b0, expected.b0);
    EXPECT_DOUBLE_EQ (s.b1, expected.b1);
    EXPECT_DOUBLE_EQ (s.b2, expected.b2);
    EXPECT_DOUBLE_EQ (s.a2, expected.a2);

    // A peaking section reaches its full gain exactly at its centre.
    EXPECT_NEAR (sineGainDb ([&] (float x) { return bank.process (x, 0); }, c.centreHz, c.rate), 6.0, 1e-4);
}

INSTANTIATE_TEST_SUITE_P (
    FilterBank, BandPlacement,
    ::testing::Values (PlacementCase{"Top22k", 22050.0, 13, 9922.5}, PlacementCase{"Upper22k", 22050.0, 12, 8000.0},
                       PlacementCase{"Upper16k", 16000.0, 12, 7200.0}, PlacementCase{"Top16k", 16000.0, 13, 7200.0},
                       PlacementCase{"Top48k", 48000.0, 13, 12500.0}, PlacementCase{"Upper48k", 48000.0, 12, 8000.0},
                       PlacementCase{"Lowest48k", 48000.0, 0, 31.5}, PlacementCase{"Top44k", 44100.0, 13, 12500.0}),
    [] (const auto& info) { return info.param.name; });

} // namespace
} // namespace ostrelo::kv
