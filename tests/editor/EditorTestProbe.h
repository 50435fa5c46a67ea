/*
 * Friend struct through which tests reach the editor's and its ModelPicker's private widgets and
 * state, and act as a user would. User actions are simulated by calling the same callbacks the
 * widgets would call (onTextChange, onClick, onKeyPress, the chooser function), so the editor's
 * own handlers run. The probe holds a reference to the editor, so it must not outlive it.
 * GestureCounter records what a host would see from every parameter for as long as it exists.
 * renderEditor and saveEditorSnapshot turn the whole editor into an image for pixel checks and for
 * people to look at.
 */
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

    // Plain reference: valid only while the editor it was built from lives.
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

    // Static forwarder with the default labels the tests expect, so callers can pass only the
    // preview.
    static juce::String qualityNoteFor (const Preview& p, const juce::String& sourceLabel = "Source Model",
                                        const juce::String& destinationLabel = "Destination Model")
    {
        return Editor::qualityNoteFor (p, sourceLabel, destinationLabel);
    }
    juce::Label& sourceInfoLabel() { return editor.sourceInfoLabel; }
    juce::Label& destinationInfoLabel() { return editor.destinationInfoLabel; }
    juce::String suffixForResult (int index) const { return editor.modelPicker.suffixForResult (index); }
    static juce::String figuresFor (const Preview& p) { return Editor::correctionFiguresFor (p); }

    // Notice
    void applyNotice (bool enabled, const juce::String& line1, const juce::String& line2, const juce::String& url,
                      int hours)
    {
        // Lets tests apply a notice directly, with the same arguments the editor's own path
        // passes.
        editor.applyRemoteNotice (enabled, line1, line2, url, hours);
    }
    bool noticeEnabled() const { return editor.noticeEnabled; }
    juce::String noticeLine1() const { return editor.noticeLine1; }
    juce::String noticeLine2() const { return editor.noticeLine2; }
    juce::String noticeUrl() const { return editor.noticeUrl; }
    int noticeRefreshHours() const { return editor.noticeRefreshHours; }
    std::int64_t noticeLastCheckMs() const { return editor.noticeLastCheckMs; }

    // Picker
    ModelPicker& picker() { return editor.modelPicker; }
    const ModelPicker& picker() const { return editor.modelPicker; }
    // ModelPicker itself is the panel component, so the picker is returned as a component.
    juce::Component& pickerPanel() { return picker(); }
    juce::Label& pickerKindLabel() { return picker().pickerKindLabel; }
    juce::Label& pickerTitleLabel() { return picker().pickerTitleLabel; }
    juce::Label& summaryLabel() { return picker().pickerSummaryLabel; }
    juce::Label& browseCaption() { return picker().browseCaption; }
    juce::Label& matchesCaption() { return picker().matchesCaption; }
    juce::Label& noResultsLabel() { return picker().noResultsLabel; }
    juce::TextButton& closeButton() { return picker().closeButton; }
    juce::TextButton& backButton() { return picker().backButton; }
    juce::TextButton& flatButton() { return picker().flatButton; }
    SearchTextEditor& searchEditor() { return picker().searchEditor; }
    RecentModelsStrip& recentStrip() { return picker().recentStrip; }
    BrandGrid& brandGrid() { return picker().brandGrid; }
    juce::Viewport& brandViewport() { return picker().brandViewport; }
    juce::ListBox& resultsList() { return picker().resultsList; }

    SearchKind activeKind() const { return picker().activeSearchKind; }
    const std::vector<int>& results() const { return picker().searchResults; }
    juce::String selectedBrand() const { return picker().selectedBrand; }
    // Non-const references, so tests can read and also edit the recent lists in place.
    juce::StringArray& recentSourceIds() { return picker().recentSourceIds; }
    juce::StringArray& recentTargetIds() { return picker().recentTargetIds; }
    int consumerCheckInfoRequests() const { return picker().consumerCheckInfoRequests; }

    void open (SearchKind kind) { picker().open (kind); }
    // The row is an index into the current results, as the list box would report it.
    void acceptRow (int row) { picker().acceptSearchResult (row); }
    void chooseRecent (int index) { picker().chooseRecentModel (index); }
    void selectFlat() { picker().selectFlat(); }
    void paintRow (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        picker().paintListBoxItem (row, g, width, height, selected);
    }

    // Import
    juce::TextButton& importButton() { return picker().importButton; }
    juce::Label& importMessageLabel() { return picker().importMessageLabel; }
    MeasurementImportPanel& importPanel() { return picker().importPanel; }
    juce::Label& pickerHintLabel() { return picker().pickerHintLabel; }
    juce::TextEditor& importNameEditor() { return importPanel().nameEditor; }
    juce::Label& importFileLabel() { return importPanel().fileLabel; }
    juce::TextButton& confirmImportButton() { return importPanel().importButton; }
    juce::TextButton& cancelImportButton() { return importPanel().cancelButton; }

    /** The file chooser answers with this file (an empty file: the user cancelled). */
    void answerChooserWith (const juce::File& file)
    {
        // Replaces the picker's chooser with one that answers synchronously; an empty juce::File
        // never calls done, which matches a cancelled dialog.
        picker().chooseMeasurementFile = [file] (std::function<void (const juce::File&)> done)
        {
            if (file != juce::File())
                done (file);
        };
    }

    /** What a click on a form button does: it is toggled on and reports it. */
    void clickForm (int form)
    {
        // The form index is cast straight to an array index, so it must be a valid form.
        auto& button = importPanel().formButtons[(std::size_t) form];
        // The state is set without notification and then onClick is called by hand, so the handler
        // runs once and already sees the button on; the assertion ends this helper if no handler
        // is set.
        button.setToggleState (true, juce::dontSendNotification);
        ASSERT_TRUE (button.onClick != nullptr);
        button.onClick();
    }

    juce::String sourceTag() const { return editor.sourcePickerButton.getTag(); }
    juce::String destinationTag() const { return editor.destinationPickerButton.getTag(); }

    /** What typing into the field does: the text changes and the field reports it. */
    void type (const juce::String& text)
    {
        // false suppresses the editor's own change message, so onTextChange is called exactly once
        // below.
        picker().searchEditor.setText (text, false);
        ASSERT_TRUE (picker().searchEditor.onTextChange != nullptr);
        picker().searchEditor.onTextChange();
    }

    /** Whether the editor's key hook takes the key (false leaves it to the text field). */
    bool hookTakes (int keyCode)
    {
        // Short-circuits to false when no hook is set, which leaves the key to the text field.
        return picker().searchEditor.onKeyPress != nullptr &&
               picker().searchEditor.onKeyPress (juce::KeyPress (keyCode));
    }

    /** A key as the search field receives it; true when it was consumed. */
    bool press (int keyCode) { return picker().searchEditor.keyPressed (juce::KeyPress (keyCode)); }
    bool pressCharacter (juce::juce_wchar c)
    {
        // The key code and the text character are both c, with no modifiers, so the field treats
        // it as typed text.
        return picker().searchEditor.keyPressed (juce::KeyPress ((int) c, {}, c));
    }

    /** The labels of the rows the results list shows, in order. */
    juce::StringArray resultLabels() const
    {
        juce::StringArray out;
        // Maps each stored model index in the results through the picker's label function, in list
        // order.
        for (const int i : picker().searchResults)
            out.add (picker().labelForResult (i));
        return out;
    }
};

/** Counts the gestures and value changes the host would see, per parameter ID. */
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    // Registers on every parameter the processor exposes; the destructor removes each one again,
    // so the counter must not outlive the processor.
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

    // insideGesture tracks whether a gesture is open; changedOutsideGesture stays true once any
    // change arrives while none is open.
    struct Counts
    {
        int begins = 0, ends = 0, changes = 0;
        bool insideGesture = false;
        bool changedOutsideGesture = false;
    };

    // Non-const because std::map::operator[] inserts a zeroed Counts for an id never seen, so
    // asking about an unused parameter yields all zeros.
    const Counts& operator[] (const juce::String& id) { return counts[id]; }

    // Sums begins across every id, counting gestures started rather than finished.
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
        // Parameters that are not AudioProcessorParameterWithID all map to the empty id and share
        // one Counts entry.
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[parameterIndex]))
            return p->paramID;
        return {};
    }

    void parameterValueChanged (int parameterIndex, float) override
    {
        auto& c = counts[idOf (parameterIndex)];
        ++c.changes;
        // Sticky: a single change outside a gesture marks the parameter for good.
        c.changedOutsideGesture = c.changedOutsideGesture || !c.insideGesture;
    }

    void parameterGestureChanged (int parameterIndex, bool starting) override
    {
        auto& c = counts[idOf (parameterIndex)];
        (starting ? c.begins : c.ends) += 1;
        // Follows only the last begin or end call, so overlapping gestures on one parameter are
        // not tracked as nested.
        c.insideGesture = starting;
    }

    KavorinAudioProcessor& processor;
    std::map<juce::String, Counts> counts;
};

/** Writes a snapshot for people to look at; the test fails if it cannot be written. */
inline void saveEditorSnapshot (const juce::Image& image, const juce::String& fileName)
{
    // Saves under the "editor-shell" group given to componentimage::savePng.
    componentimage::savePng (image, fileName, "editor-shell");
}

/** The editor (with all its children) painted into a software image. */
inline juce::Image renderEditor (juce::Component& editor)
{
    // A cleared, transparent ARGB software image of the editor's current size; the editor and all
    // its children are painted into it.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
    return image;
}
