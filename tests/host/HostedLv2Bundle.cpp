#include "HostedLv2Bundle.h"

#if defined(KAVORIN_LV2_BUNDLE)

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
/** Sets an environment variable for the lifetime of the object. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* nameIn, std::optional<std::string> value) : name (nameIn)
    {
        if (const auto* old = std::getenv (name))
            saved = old;
        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (saved)
            ::setenv (name, saved->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> saved;
};

std::string realPathOf (const juce::String& path)
{
    char resolved[PATH_MAX];
    return ::realpath (path.toRawUTF8(), resolved) != nullptr ? std::string (resolved) : path.toStdString();
}
} // namespace

juce::File HostedLv2Bundle::bundle()
{
    return juce::File (KAVORIN_LV2_BUNDLE);
}

juce::String HostedLv2Bundle::uri()
{
    return KAVORIN_LV2_URI;
}

juce::File HostedLv2Bundle::library()
{
    return bundle().getChildFile (KAVORIN_LV2_LIBRARY);
}

HostedLv2Bundle::HostedLv2Bundle()
{
    {
        // JUCE's LV2 host reads ~/.lv2 and the system folders when it is made,
        // and lilv keeps the first bundle it meets for a URI: an installed
        // Kavorin in ~/.lv2 would shadow the one under test. The host is made
        // with a home of its own; LV2_PATH is cleared too, although JUCE sets
        // its search path itself.
        const auto emptyHome = juce::File::createTempFile ("kavorin-lv2-home");
        emptyHome.createDirectory();
        const ScopedEnvironment home ("HOME", emptyHome.getFullPathName().toStdString());
        const ScopedEnvironment lv2Path ("LV2_PATH", std::nullopt);
        format = std::make_unique<juce::LV2PluginFormat>();
        emptyHome.deleteRecursively();
    }

    uris = format->searchPathsForPlugins (juce::FileSearchPath (bundle().getParentDirectory().getFullPathName()), false,
                                          false);

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, uri());
    if (found.size() == 1)
        kavorin = *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> HostedLv2Bundle::createInstance (double sampleRate, int blockSize,
                                                                            juce::String& error) const
{
    if (kavorin.fileOrIdentifier.isEmpty())
    {
        error = "no plug-in with the URI " + uri() + " was found";
        return nullptr;
    }

    auto instance = format->createInstanceFromDescription (kavorin, sampleRate, blockSize, error);
    if (instance == nullptr)
        return nullptr;

    const auto mapped = mappedKavorinLv2Libraries();
    const auto expected = juce::String (realPathOf (library().getFullPathName()));
    if (mapped.size() != 1 || mapped[0] != expected)
    {
        error = "the host loaded " + mapped.joinIntoString (", ") + " instead of " + expected +
                " (an installed Kavorin shadows the bundle under test)";
        return nullptr;
    }
    return instance;
}

juce::StringArray mappedKavorinLv2Libraries()
{
    const auto libraryName = HostedLv2Bundle::library().getFileName();
    juce::StringArray paths;

    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/maps").loadFileAsString());
    for (const auto& line : lines)
    {
        // Fields: address, permissions, offset, device, inode, path.
        const auto path = line.fromFirstOccurrenceOf ("/", true, false).trim();
        if (path.isNotEmpty() && path.endsWith ("/" + libraryName))
            paths.addIfNotAlreadyThere (path);
    }
    return paths;
}

#endif
