#pragma once

#include <stdexcept>
#include <string>

/** Mends the Turtle files that JUCE 7's LV2 helper writes for the bundle, so
    that hosts read the model lists right and `lv2_validate` finds nothing to
    report. Each function takes a file's text and returns the mended text; a
    mended file passes through unchanged. The helper's layout is relied on (one
    statement per line, tab-indented); anything unexpected throws
    Lv2MetadataError, so a changed generator stops the build instead of
    shipping half-mended metadata. */
namespace kavorin_lv2
{

struct Lv2MetadataError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** dsp.ttl:
    - every lv2:Parameter's scale points carry the plain values the parameter
      takes (lv2:minimum, minimum + 1, ... lv2:maximum; JUCE 7.0.5 writes them
      normalised to 0..1), so label k names value k;
    - lv2:portProperty, which LV2 defines for ports only, is dropped from
      parameters;
    - the plug-in is also a doap:Project, the domain of its doap:maintainer
      and doap:release;
    - the maintainer's foaf:mbox is a mailto: address. */
std::string mendPluginDescription (const std::string& ttl, const std::string& contactEmail);

/** ui.ttl: ui:noUserResize is a feature, not extension data, and
    opts:interface is extension data, not a feature. */
std::string mendUiDescription (const std::string& ttl);

/** manifest.ttl: the presets store the program number under a state key of
    the plug-in's own; the key is described so that it is a defined property. */
std::string mendManifest (const std::string& ttl);

/** True for an address that can stand in a mailto: IRI and a C string as it is. */
bool isPlainEmailAddress (const std::string& address);

} // namespace kavorin_lv2
