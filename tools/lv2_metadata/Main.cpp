// Mends the Turtle files of a built LV2 bundle in place (see Lv2Metadata.h).
#include "Lv2Metadata.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
// Reads the whole file in binary mode so the text reaches the menders byte for byte, with no
// newline translation; a file that cannot be opened throws, which main reports.
std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (!in)
        throw kavorin_lv2::Lv2MetadataError ("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes only when mending changed the text, so an already mended bundle is left untouched on
// disk.
void writeFileIfChanged (const std::string& path, const std::string& before, const std::string& after)
{
    if (before == after)
        return;
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << after;
    // A failed open leaves the stream failed, so the write does nothing and this check reports it,
    // along with any failed write.
    if (!out.flush())
        throw kavorin_lv2::Lv2MetadataError ("cannot write " + path);
}
} // namespace

int main (int argc, char** argv)
{
    // Exit codes: 2 for wrong usage, 1 for any read, mend or write failure, 0 on success.
    if (argc != 3)
    {
        std::cerr << "usage: kavorin_lv2_metadata BUNDLE_FOLDER CONTACT_EMAIL\n";
        return 2;
    }

    const std::string bundle = argv[1];
    try
    {
        // All three files are read first, so a missing one stops the run before anything is
        // mended.
        const auto dsp = readFile (bundle + "/dsp.ttl");
        const auto ui = readFile (bundle + "/ui.ttl");
        const auto manifest = readFile (bundle + "/manifest.ttl");

        // Everything is mended before anything is written, so a failure leaves the bundle as it was.
        const auto mendedDsp = kavorin_lv2::mendPluginDescription (dsp, argv[2]);
        const auto mendedUi = kavorin_lv2::mendUiDescription (ui);
        const auto mendedManifest = kavorin_lv2::mendManifest (manifest);

        writeFileIfChanged (bundle + "/dsp.ttl", dsp, mendedDsp);
        writeFileIfChanged (bundle + "/ui.ttl", ui, mendedUi);
        writeFileIfChanged (bundle + "/manifest.ttl", manifest, mendedManifest);
    }
    catch (const std::exception& e)
    {
        std::cerr << "kavorin_lv2_metadata: " << bundle << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}
