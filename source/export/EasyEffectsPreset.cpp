/*
 * Writes an EasyEffects output preset as JSON text by string concatenation, holding one equalizer
 * whose left and right channels come from the same channel call. Keys appear in sorted order,
 * including band keys sorted as strings. Each band takes its frequency and Q from the shared
 * tables and its gain from the input.
 */
#include "EasyEffectsPreset.h"

#include "../dsp/FilterFrequencies.h"
#include "DecimalText.h"

#include <algorithm>
#include <vector>

namespace ostrelo::kv
{

namespace
{
/** EasyEffects keeps a preset's keys sorted as strings, so "band10" comes
    before "band2". */
std::vector<std::size_t> bandsInKeyOrder()
{
    std::vector<std::size_t> order (filterFrequencies.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::sort (order.begin(), order.end(),
               [] (std::size_t a, std::size_t b) { return "band" + std::to_string (a) < "band" + std::to_string (b); });
    return order;
}

std::string channel (const ExportInput& input, const std::string& indent)
{
    const auto order = bandsInKeyOrder();
    std::string t = "{\n";
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        const auto k = order[i];
        const auto in = indent + "        ";
        t += indent + "    \"band" + std::to_string (k) + "\": {\n";
        // pointDecimal keeps a point on whole numbers, so a 50 Hz band prints as 50.0, as a JSON
        // float.
        t += in + "\"frequency\": " + pointDecimal (filterFrequencies[k], 1) + ",\n";
        t += in + "\"gain\": " + pointDecimal (input.bandGainsDb[k], 2) + ",\n";
        t += in + "\"mode\": \"APO (DR)\",\n";
        t += in + "\"mute\": false,\n";
        t += in + "\"q\": " + pointDecimal (kBandQ, 2) + ",\n";
        t += in + "\"slope\": \"x1\",\n";
        t += in + "\"solo\": false,\n";
        t += in + "\"type\": \"Bell\"\n";
        // Every band but the last is followed by a comma.
        t += indent + "    }" + (i + 1 < order.size() ? ",\n" : "\n");
    }
    return t + indent + "}";
}
} // namespace

std::string easyEffectsPreset (const ExportInput& input)
{
    // Twelve spaces, because the equalizer's keys sit three levels deep.
    const std::string e = "            "; // the equalizer's keys
    std::string t;
    t += "{\n";
    t += "    \"output\": {\n";
    t += "        \"blocklist\": [],\n";
    t += "        \"equalizer#0\": {\n";
    t += e + "\"balance\": 0.0,\n";
    t += e + "\"bypass\": false,\n";
    // The attenuation enters negated as the input gain, so 0.5 dB prints as -0.5.
    t += e + "\"input-gain\": " + pointDecimal (-(double) input.safetyAttenuationDb, 1) + ",\n";
    // The channel object's closing brace is indented to the same twelve spaces as its key.
    t += e + "\"left\": " + channel (input, e) + ",\n";
    t += e + "\"mode\": \"IIR\",\n";
    // The band count comes from the frequency table, so it always matches the number of band keys
    // written.
    t += e + "\"num-bands\": " + std::to_string (filterFrequencies.size()) + ",\n";
    t += e + "\"output-gain\": 0.0,\n";
    t += e + "\"pitch-left\": 0.0,\n";
    t += e + "\"pitch-right\": 0.0,\n";
    t += e + "\"right\": " + channel (input, e) + ",\n";
    t += e + "\"split-channels\": false\n";
    t += "        },\n";
    t += "        \"plugins_order\": [\n";
    t += "            \"equalizer#0\"\n";
    t += "        ]\n";
    t += "    }\n";
    t += "}\n";
    return t;
}

} // namespace ostrelo::kv
