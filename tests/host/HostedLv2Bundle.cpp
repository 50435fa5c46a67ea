/*
 * Finds and loads the built LV2 bundle through JUCE's LV2 hosting, and reads its metadata straight
 * from the bundle with lilv. The constructor builds the format under an empty temporary HOME with
 * LV2_PATH unset, scans the bundle's parent folder and keeps Kavorin's description only when
 * exactly one matches its URI; createInstance then loads it and checks /proc/self/maps for the
 * library actually mapped. The metadata readers each build a private lilv world holding just this
 * bundle and free it before returning. All of it compiles only when KAVORIN_LV2_BUNDLE is defined.
 */
#include "HostedLv2Bundle.h"

#if defined(KAVORIN_LV2_BUNDLE)

#include <lilv/lilv.h>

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
    // Saves any current value before setting the variable, or unsetting it when value is nullopt;
    // name is kept as a pointer, so the string must outlive the object.
    ScopedEnvironment (const char* nameIn, std::optional<std::string> value) : name (nameIn)
    {
        if (const auto* old = std::getenv (name))
            saved = old;
        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    // Puts back the saved value, or unsets the variable if it had none; objects declared later
    // restore first.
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

// Resolves symlinks and relative parts so the result compares with the resolved paths
// /proc/self/maps lists; if realpath fails, the path is returned unchanged.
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
        // Removed as soon as the format exists; HOME and LV2_PATH are restored when the scope
        // ends, after this line.
        emptyHome.deleteRecursively();
    }

    uris = format->searchPathsForPlugins (juce::FileSearchPath (bundle().getParentDirectory().getFullPathName()), false,
                                          false);

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, uri());
    // Zero or several matches leave kavorin default-constructed with an empty fileOrIdentifier,
    // which createInstance reports as not found.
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

    // Loading alone is not enough: unless exactly the bundle's own library is mapped, the instance
    // is dropped on return and error names what was loaded instead.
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

Lv2ParameterMetadata readLv2ParameterMetadata (const juce::String& parameterId)
{
    Lv2ParameterMetadata metadata;
    auto* world = lilv_world_new();

    // lilv wants the bundle URI to end in a separator; only this bundle is loaded, never the
    // system folders, so installed copies cannot answer the queries.
    const auto bundlePath = juce::File::addTrailingSeparator (HostedLv2Bundle::bundle().getFullPathName());
    auto* bundleUri = lilv_new_file_uri (world, nullptr, bundlePath.toRawUTF8());
    lilv_world_load_bundle (world, bundleUri);
    auto* pluginUri = lilv_new_uri (world, HostedLv2Bundle::uri().toRawUTF8());
    lilv_world_load_resource (world, pluginUri);

    // JUCE names each parameter's subject after the plug-in URI and the parameter ID.
    auto* parameter = lilv_new_uri (world, (HostedLv2Bundle::uri() + ":" + parameterId).toRawUTF8());
    const auto uri = [world] (const char* text) { return lilv_new_uri (world, text); };
    auto* minimumUri = uri (LILV_NS_LV2 "minimum");
    auto* maximumUri = uri (LILV_NS_LV2 "maximum");
    auto* defaultUri = uri (LILV_NS_LV2 "default");
    auto* scalePointUri = uri (LILV_NS_LV2 "scalePoint");
    auto* labelUri = uri (LILV_NS_RDFS "label");
    auto* valueUri = uri (LILV_NS_RDF "value");

    auto* minimum = lilv_world_get (world, parameter, minimumUri, nullptr);
    auto* maximum = lilv_world_get (world, parameter, maximumUri, nullptr);
    auto* defaultValue = lilv_world_get (world, parameter, defaultUri, nullptr);
    // All three must be present for hasRange; otherwise minimum, maximum and defaultValue stay 0.
    metadata.hasRange = minimum != nullptr && maximum != nullptr && defaultValue != nullptr;
    if (metadata.hasRange)
    {
        metadata.minimum = lilv_node_as_float (minimum);
        metadata.maximum = lilv_node_as_float (maximum);
        metadata.defaultValue = lilv_node_as_float (defaultValue);
    }

    // Every scale point is counted, but only those with both label and value enter the map, and
    // equal values overwrite each other, so numScalePoints can exceed labelsByValue.size().
    auto* points = lilv_world_find_nodes (world, parameter, scalePointUri, nullptr);
    LILV_FOREACH (nodes, it, points)
    {
        const auto* point = lilv_nodes_get (points, it);
        auto* label = lilv_world_get (world, point, labelUri, nullptr);
        auto* value = lilv_world_get (world, point, valueUri, nullptr);
        if (label != nullptr && value != nullptr)
            metadata.labelsByValue[(double) lilv_node_as_float (value)] =
                juce::String::fromUTF8 (lilv_node_as_string (label));
        ++metadata.numScalePoints;
        lilv_node_free (label);
        lilv_node_free (value);
    }

    lilv_nodes_free (points);
    // Frees the queried nodes and the URIs made above, then the world; the point nodes belong to
    // the collection freed just before.
    for (auto* node : {minimum, maximum, defaultValue, minimumUri, maximumUri, defaultUri, scalePointUri, labelUri,
                       valueUri, parameter, pluginUri, bundleUri})
        lilv_node_free (node);
    lilv_world_free (world);
    return metadata;
}

Lv2Maintainer readLv2Maintainer()
{
    Lv2Maintainer maintainer;
    auto* world = lilv_world_new();
    const auto bundlePath = juce::File::addTrailingSeparator (HostedLv2Bundle::bundle().getFullPathName());
    auto* bundleUri = lilv_new_file_uri (world, nullptr, bundlePath.toRawUTF8());
    lilv_world_load_bundle (world, bundleUri);
    auto* pluginUri = lilv_new_uri (world, HostedLv2Bundle::uri().toRawUTF8());

    // Only this bundle's plug-ins are in the world; if the URI is not among them, all three fields
    // stay empty.
    if (const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri))
    {
        // Takes over the node an author getter returns and frees it; a missing node gives an empty
        // string.
        const auto text = [] (LilvNode* node)
        {
            const auto result = node != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (node)) : juce::String();
            lilv_node_free (node);
            return result;
        };
        maintainer.name = text (lilv_plugin_get_author_name (plugin));
        maintainer.email = text (lilv_plugin_get_author_email (plugin));
        maintainer.homepage = text (lilv_plugin_get_author_homepage (plugin));
    }

    lilv_node_free (pluginUri);
    lilv_node_free (bundleUri);
    lilv_world_free (world);
    return maintainer;
}

juce::StringArray mappedKavorinLv2Libraries()
{
    const auto libraryName = HostedLv2Bundle::library().getFileName();
    juce::StringArray paths;

    juce::StringArray lines;
    // Each mapped segment of a library is a line of its own, so one library shows up several
    // times; addIfNotAlreadyThere keeps one entry per path.
    lines.addLines (juce::File ("/proc/self/maps").loadFileAsString());
    for (const auto& line : lines)
    {
        // Fields: address, permissions, offset, device, inode, path.
        const auto path = line.fromFirstOccurrenceOf ("/", true, false).trim();
        // Requiring a slash before the name matches whole file names only; lines with no path give
        // an empty string and are skipped.
        if (path.isNotEmpty() && path.endsWith ("/" + libraryName))
            paths.addIfNotAlreadyThere (path);
    }
    return paths;
}

#endif
