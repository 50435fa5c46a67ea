#pragma once

#include "ComponentImage.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

/** The editor befriends this one type; tests reach its widgets and picker
    state through it instead of through pixels alone. */
struct KavorinAudioProcessorEditorTestProbe
{
    using Editor = KavorinAudioProcessorEditor;
    using SearchKind = Editor::SearchKind;
    using Preview = KavorinAudioProcessor::CorrectionPreview;

    explicit KavorinAudioProcessorEditorTestProbe (Editor& e) : editor (e) {}

    Editor& editor;

    // Main view
    juce::Label& makerLabel() { return editor.makerLabel; }
    juce::Label& qualityLabel() { return editor.qualityLabel; }
    juce::Label& statsLabel() { return editor.correctionStatsLabel; }
    juce::Label& monitoringLabel() { return editor.monitoringLabel; }
    juce::Label& exportWarningLabel() { return editor.exportWarningLabel; }
    juce::Button& sourceButton() { return editor.sourcePickerButton; }
    juce::Button& destinationButton() { return editor.destinationPickerButton; }
    juce::Button& modeButton() { return editor.modeButton; }
    juce::Component& correctionGraph() { return editor.correctionGraph; }
    juce::HyperlinkButton& webToolButton() { return editor.webToolButton; }
    int exportWarningTicks() const { return editor.exportWarningTicks; }

    static juce::String qualityNoteFor (const Preview& p, const juce::String& sourceLabel = "Source Model",
                                        const juce::String& destinationLabel = "Destination Model")
    {
        return Editor::qualityNoteFor (p, sourceLabel, destinationLabel);
    }
    juce::Label& sourceInfoLabel() { return editor.sourceInfoLabel; }
    juce::Label& destinationInfoLabel() { return editor.destinationInfoLabel; }
    juce::String suffixForResult (int index) const { return editor.suffixForResult (index); }
    static juce::String figuresFor (const Preview& p) { return Editor::correctionFiguresFor (p); }

    // Notice
    void applyNotice (bool enabled, const juce::String& line1, const juce::String& line2, const juce::String& url,
                      int hours)
    {
        editor.applyRemoteNotice (enabled, line1, line2, url, hours);
    }
    bool noticeEnabled() const { return editor.noticeEnabled; }
    juce::String noticeLine1() const { return editor.noticeLine1; }
    juce::String noticeLine2() const { return editor.noticeLine2; }
    juce::String noticeUrl() const { return editor.noticeUrl; }
    int noticeRefreshHours() const { return editor.noticeRefreshHours; }
    std::int64_t noticeLastCheckMs() const { return editor.noticeLastCheckMs; }

    // Picker
    juce::Component& pickerPanel() { return editor.pickerPanel; }
    juce::Label& pickerKindLabel() { return editor.pickerKindLabel; }
    juce::Label& pickerTitleLabel() { return editor.pickerTitleLabel; }
    juce::Label& summaryLabel() { return editor.pickerSummaryLabel; }
    juce::Label& browseCaption() { return editor.browseCaption; }
    juce::Label& matchesCaption() { return editor.matchesCaption; }
    juce::Label& noResultsLabel() { return editor.noResultsLabel; }
    juce::TextButton& closeButton() { return editor.closeButton; }
    juce::TextButton& backButton() { return editor.backButton; }
    juce::TextButton& flatButton() { return editor.flatButton; }
    SearchTextEditor& searchEditor() { return editor.searchEditor; }
    RecentModelsStrip& recentStrip() { return editor.recentStrip; }
    BrandGrid& brandGrid() { return editor.brandGrid; }
    juce::Viewport& brandViewport() { return editor.brandViewport; }
    juce::ListBox& resultsList() { return editor.resultsList; }

    SearchKind activeKind() const { return editor.activeSearchKind; }
    const std::vector<int>& results() const { return editor.searchResults; }
    juce::String selectedBrand() const { return editor.selectedBrand; }
    juce::StringArray& recentSourceIds() { return editor.recentSourceIds; }
    juce::StringArray& recentTargetIds() { return editor.recentTargetIds; }
    int consumerCheckInfoRequests() const { return editor.consumerCheckInfoRequests; }

    void open (SearchKind kind) { editor.openPicker (kind); }
    void acceptRow (int row) { editor.acceptSearchResult (row); }
    void chooseRecent (int index) { editor.chooseRecentModel (index); }
    void selectFlat() { editor.selectFlat(); }
    void paintRow (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        editor.paintListBoxItem (row, g, width, height, selected);
    }

    /** What typing into the field does: the text changes and the field reports it. */
    void type (const juce::String& text)
    {
        editor.searchEditor.setText (text, false);
        ASSERT_TRUE (editor.searchEditor.onTextChange != nullptr);
        editor.searchEditor.onTextChange();
    }

    /** Whether the editor's key hook takes the key (false leaves it to the text field). */
    bool hookTakes (int keyCode)
    {
        return editor.searchEditor.onKeyPress != nullptr && editor.searchEditor.onKeyPress (juce::KeyPress (keyCode));
    }

    /** A key as the search field receives it; true when it was consumed. */
    bool press (int keyCode) { return editor.searchEditor.keyPressed (juce::KeyPress (keyCode)); }
    bool pressCharacter (juce::juce_wchar c)
    {
        return editor.searchEditor.keyPressed (juce::KeyPress ((int) c, {}, c));
    }

    /** The labels of the rows the results list shows, in order. */
    juce::StringArray resultLabels() const
    {
        juce::StringArray out;
        for (const int i : editor.searchResults)
            out.add (editor.labelForResult (i));
        return out;
    }
};

/** Counts the gestures and value changes the host would see, per parameter ID. */
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (KavorinAudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~GestureCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    struct Counts
    {
        int begins = 0, ends = 0, changes = 0;
        bool insideGesture = false;
        bool changedOutsideGesture = false;
    };

    const Counts& operator[] (const juce::String& id) { return counts[id]; }

    int totalGestures() const
    {
        int n = 0;
        for (const auto& c : counts)
            n += c.second.begins;
        return n;
    }

private:
    juce::String idOf (int parameterIndex) const
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[parameterIndex]))
            return p->paramID;
        return {};
    }

    void parameterValueChanged (int parameterIndex, float) override
    {
        auto& c = counts[idOf (parameterIndex)];
        ++c.changes;
        c.changedOutsideGesture = c.changedOutsideGesture || !c.insideGesture;
    }

    void parameterGestureChanged (int parameterIndex, bool starting) override
    {
        auto& c = counts[idOf (parameterIndex)];
        (starting ? c.begins : c.ends) += 1;
        c.insideGesture = starting;
    }

    KavorinAudioProcessor& processor;
    std::map<juce::String, Counts> counts;
};

/** Writes a snapshot for people to look at; the test fails if it cannot be written. */
inline void saveEditorSnapshot (const juce::Image& image, const juce::String& fileName)
{
    componentimage::savePng (image, fileName, "editor-shell");
}

/** The editor (with all its children) painted into a software image. */
inline juce::Image renderEditor (juce::Component& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
    return image;
}
