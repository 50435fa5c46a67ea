#include "MeasurementRecipe.h"

#include "HeadphoneCatalogue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// Every step mirrors tools/generate_catalogue.py operation for operation (sums
// exactly rounded like Python's math.fsum, rounding like Python's round), so a
// measurement prepared here gives the very levels its catalogue record holds.

namespace ostrelo::kv
{

namespace
{
constexpr double smoothOctaves = 1.0 / 12.0;
constexpr double trebleOctaves = 2.0;
constexpr double trebleBlendLowHz = 6000.0;
constexpr double trebleBlendHighHz = 8000.0;

constexpr std::array<double, kNumBands> bandFrequenciesHz{31.5,  50.0,   80.0,   125.0,  200.0,  315.0,  500.0,
                                                          800.0, 1250.0, 2000.0, 3150.0, 5000.0, 8000.0, 12500.0};

/** The correctly rounded sum of the values (Shewchuk's partials, as math.fsum). */
class ExactSum
{
public:
    void add (double x) noexcept
    {
        std::size_t i = 0;
        for (std::size_t j = 0; j < count; ++j)
        {
            double y = partials[j];
            if (std::abs (x) < std::abs (y))
                std::swap (x, y);
            const double hi = x + y;
            const double lo = y - (hi - x);
            if (lo != 0.0)
                partials[i++] = lo;
            x = hi;
        }
        count = i;
        partials[count++] = x;
    }

    double result() const noexcept
    {
        if (count == 0)
            return 0.0;

        std::size_t n = count;
        double hi = partials[--n];
        double lo = 0.0;
        while (n > 0)
        {
            const double x = hi;
            const double y = partials[--n];
            hi = x + y;
            const double yr = hi - x;
            lo = y - yr;
            if (lo != 0.0)
                break;
        }
        // Half-way cases: round towards the sign of the remaining partials.
        if (n > 0 && ((lo < 0.0 && partials[n - 1] < 0.0) || (lo > 0.0 && partials[n - 1] > 0.0)))
        {
            const double y = lo * 2.0;
            const double x = hi + y;
            const double yr = x - hi;
            if (y == yr)
                hi = x;
        }
        return hi;
    }

private:
    // Doubles never need more than about 40 partials; the sums here have at most 139 terms.
    std::array<double, 160> partials{};
    std::size_t count = 0;
};

/** Linear interpolation that holds the end values outside xs. */
double interpolate (double x, const double* xs, const double* ys, std::size_t n) noexcept
{
    if (x <= xs[0])
        return ys[0];
    if (x >= xs[n - 1])
        return ys[n - 1];
    const auto j = (std::size_t) (std::upper_bound (xs, xs + n, x) - xs) - 1;
    return ys[j] + (ys[j + 1] - ys[j]) * (x - xs[j]) / (xs[j + 1] - xs[j]);
}

int windowPoints (const std::array<double, kNumDatasetPoints>& frequencyHz, double octaves) noexcept
{
    ExactSum ratios;
    for (std::size_t i = 1; i < frequencyHz.size(); ++i)
        ratios.add (frequencyHz[i] / frequencyHz[i - 1]);
    const double ratio = ratios.result() / (double) (frequencyHz.size() - 1);
    const int n = (int) std::nearbyint (std::log (std::pow (2.0, octaves)) / std::log (ratio));
    return n % 2 == 0 ? n + 1 : n;
}

struct Parabola
{
    double a, b, c;
    double at (double x) const noexcept { return a + b * x + c * x * x; }
};

/** Least-squares parabola through ys at x = -m..m. */
Parabola fitParabola (const double* ys, int window) noexcept
{
    const int m = (window - 1) / 2;
    long long s2 = 0, s4 = 0;
    ExactSum ty, txy, tx2y;
    for (int i = 0; i < window; ++i)
    {
        const long long x = i - m;
        s2 += x * x;
        s4 += x * x * x * x;
        ty.add (ys[i]);
        txy.add ((double) x * ys[i]);
        tx2y.add ((double) (x * x) * ys[i]);
    }
    const double det = (double) (window * s4 - s2 * s2);
    return {(ty.result() * (double) s4 - (double) s2 * tx2y.result()) / det, txy.result() / (double) s2,
            ((double) window * tx2y.result() - (double) s2 * ty.result()) / det};
}

/** Order-2 Savitzky-Golay smoothing; the first and last half windows take the
    parabola fitted to the first and last full window. */
std::array<double, kNumDatasetPoints> savitzkyGolay2 (const std::array<double, kNumDatasetPoints>& y, int window)
{
    if (window < 3 || window > (int) y.size())
        throw std::logic_error ("smoothing window does not fit the grid");

    const int m = window / 2;
    const double denom = (double) ((2 * m - 1) * (2 * m + 1) * (2 * m + 3));
    std::vector<double> coeffs;
    for (int k = -m; k <= m; ++k)
        coeffs.push_back (3.0 * (double) (3 * m * m + 3 * m - 1 - 5 * k * k) / denom);

    auto out = y;
    const int n = (int) y.size();
    for (int i = m; i < n - m; ++i)
    {
        ExactSum sum;
        for (int k = 0; k < window; ++k)
            sum.add (coeffs[(std::size_t) k] * y[(std::size_t) (i - m + k)]);
        out[(std::size_t) i] = sum.result();
    }

    const auto head = fitParabola (y.data(), window);
    const auto tail = fitParabola (y.data() + (n - window), window);
    for (int i = 0; i < m; ++i)
    {
        out[(std::size_t) i] = head.at ((double) (i - m));
        out[(std::size_t) (n - 1 - i)] = tail.at ((double) (m - i));
    }
    return out;
}

std::array<double, kNumDatasetPoints> smooth (const std::array<double, kNumDatasetPoints>& y)
{
    const auto& f = kDatasetFrequenciesHz;
    const auto normal = savitzkyGolay2 (y, windowPoints (f, smoothOctaves));
    const auto treble = savitzkyGolay2 (y, windowPoints (f, trebleOctaves));

    const double fc = std::sqrt (trebleBlendHighHz / trebleBlendLowHz) * trebleBlendLowHz;
    const double half = std::log10 (trebleBlendHighHz) - std::log10 (fc);
    std::array<double, kNumDatasetPoints> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const double k = 1.0 / (1.0 + std::exp (-(std::log10 (f[i]) - std::log10 (fc)) / (half / 4.0)));
        out[i] = normal[i] * (1.0 - k) + treble[i] * k;
    }
    return out;
}

std::array<double, kNumDatasetPoints> logOf (const std::array<double, kNumDatasetPoints>& values) noexcept
{
    std::array<double, kNumDatasetPoints> out{};
    for (std::size_t i = 0; i < values.size(); ++i)
        out[i] = std::log (values[i]);
    return out;
}
/** Natural cubic spline through (xs, ys), xs increasing; holds the end values
    outside [xs.front(), xs.back()]. */
class NaturalCubicSpline
{
public:
    NaturalCubicSpline (const std::vector<double>& xs, const std::vector<double>& ys) :
        x (xs), a (ys), b (xs.size()), c (xs.size()), d (xs.size())
    {
        const std::size_t n = x.size();
        if (n < 3)
        {
            for (std::size_t i = 0; i + 1 < n; ++i)
                b[i] = (a[i + 1] - a[i]) / (x[i + 1] - x[i]);
            return;
        }

        // Second-derivative system, tridiagonal, solved by elimination; c holds
        // the curvature terms, zero at both ends.
        std::vector<double> h (n - 1), mu (n), z (n);
        for (std::size_t i = 0; i + 1 < n; ++i)
            h[i] = x[i + 1] - x[i];
        for (std::size_t i = 1; i + 1 < n; ++i)
        {
            const double alpha = 3.0 / h[i] * (a[i + 1] - a[i]) - 3.0 / h[i - 1] * (a[i] - a[i - 1]);
            const double l = 2.0 * (x[i + 1] - x[i - 1]) - h[i - 1] * mu[i - 1];
            mu[i] = h[i] / l;
            z[i] = (alpha - h[i - 1] * z[i - 1]) / l;
        }
        for (std::size_t j = n - 1; j-- > 0;)
        {
            c[j] = z[j] - mu[j] * c[j + 1];
            b[j] = (a[j + 1] - a[j]) / h[j] - h[j] * (c[j + 1] + 2.0 * c[j]) / 3.0;
            d[j] = (c[j + 1] - c[j]) / (3.0 * h[j]);
        }
    }

    double at (double v) const noexcept
    {
        if (v <= x.front())
            return a.front();
        if (v >= x.back())
            return a.back();
        const auto j = (std::size_t) (std::upper_bound (x.begin(), x.end(), v) - x.begin()) - 1;
        const double t = v - x[j];
        return a[j] + t * (b[j] + t * (c[j] + t * d[j]));
    }

private:
    std::vector<double> x, a, b, c, d;
};
} // namespace

double roundToDecimals (double x, int decimals) noexcept
{
    char text[400];
#if defined(__EMSCRIPTEN__)
    // The web tool's C++ library has no floating-point to_chars. Its C library
    // prints the exact value correctly rounded (ties to even) too, and a
    // WebAssembly module only ever has the "C" locale.
    const int written = std::snprintf (text, sizeof (text), "%.*f", decimals, x);
    if (written < 0 || written >= (int) sizeof (text))
        return x;
    const double rounded = std::strtod (text, nullptr);
#else
    // Fixed-point text of the exact value is correctly rounded (ties to even)
    // and, unlike printf, does not depend on the process locale.
    const auto written = std::to_chars (text, text + sizeof (text), x, std::chars_format::fixed, decimals);
    if (written.ec != std::errc())
        return x;
    double rounded = x;
    std::from_chars (text, written.ptr, rounded);
#endif
    return rounded == 0.0 ? 0.0 : rounded;
}

std::array<double, kNumBands> bandLevelsOfCurve (const std::array<double, kNumResponsePoints>& responseDb) noexcept
{
    const auto& grid = kResponseFrequenciesHz;
    std::array<double, kNumBands> out{};
    for (std::size_t k = 0; k < out.size(); ++k)
    {
        const double b = bandFrequenciesHz[k];
        const auto j = (std::size_t) (std::upper_bound (grid.begin(), grid.end(), b) - grid.begin()) - 1;
        const double t = (std::log (b) - std::log (grid[j])) / (std::log (grid[j + 1]) - std::log (grid[j]));
        out[k] = roundToDecimals (responseDb[j] + (responseDb[j + 1] - responseDb[j]) * t, 4);
    }
    return out;
}

PreparedCurve prepareDatasetMeasurement (const std::array<double, kNumDatasetPoints>& levelDb, std::uint8_t formFactor)
{
    // The measurement and its reference share the grid, so the difference is
    // taken point by point.
    const auto& reference = neutralReferenceDb (formFactor);
    std::array<double, kNumDatasetPoints> error{};
    for (std::size_t i = 0; i < error.size(); ++i)
        error[i] = levelDb[i] - reference[i];

    const auto smoothed = smooth (error);
    static const auto logFrequencies = logOf (kDatasetFrequenciesHz);

    PreparedCurve prepared;
    for (std::size_t i = 0; i < prepared.responseDb.size(); ++i)
    {
        const double value = roundToDecimals (
            interpolate (std::log (kResponseFrequenciesHz[i]), logFrequencies.data(), smoothed.data(), smoothed.size()),
            2);
        prepared.responseDb[i] = std::clamp (value, kPreparedCurveMinDb, kPreparedCurveMaxDb);
    }
    prepared.bandLevelsDb = bandLevelsOfCurve (prepared.responseDb);
    return prepared;
}

std::array<double, kNumDatasetPoints> onDatasetGrid (const std::vector<double>& frequencyHz,
                                                     const std::vector<double>& levelDb)
{
    if (frequencyHz.size() != levelDb.size() || frequencyHz.size() < 2)
        throw std::invalid_argument ("a measurement needs equal numbers of frequencies and levels, at least two");

    std::vector<double> logFrequencies;
    logFrequencies.reserve (frequencyHz.size());
    for (const double f : frequencyHz)
        logFrequencies.push_back (std::log (f));

    // A natural cubic spline in log frequency: a file on a coarser grid than
    // the dataset's only samples its narrow peaks and dips, and straight lines
    // between the samples would cut them off. At its own points the spline is
    // the measurement exactly, so a file on the dataset grid passes unchanged.
    const auto spline = NaturalCubicSpline (logFrequencies, levelDb);

    std::array<double, kNumDatasetPoints> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = spline.at (std::log (kDatasetFrequenciesHz[i]));
    return out;
}

PreparedCurve prepareMeasurement (const std::vector<double>& frequencyHz, const std::vector<double>& levelDb,
                                  std::uint8_t formFactor)
{
    return prepareDatasetMeasurement (onDatasetGrid (frequencyHz, levelDb), formFactor);
}

} // namespace ostrelo::kv
