/*
 * Reads a VST3 bundle's parameters the way a bare SDK host would. It opens the bundle's one shared
 * module, starts it and takes the vendor fields from the factory. It then creates the first
 * audio-effect component and its edit controller around a minimal host, connects the two, and
 * records each parameter's info and the text of every step. Teardown runs in reverse, and module
 * exit comes only after every Owned wrapper has released its object.
 */
#include "Vst3SdkView.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <cstring>

using namespace Steinberg;

namespace
{
juce::String fromString128 (const Vst::TChar* text)
{
    // VST3 text is null-terminated UTF-16, so the buffer is read through JUCE's UTF-16 character
    // type and copied into a String.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

/** The least a plug-in may expect of its host: a name, and no objects on request. */
class MinimalHostApplication : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const auto text = juce::String ("Kavorin tests").toUTF16();
        // The terminator is copied too, and the fixed name is far shorter than the 128 characters
        // a String128 holds.
        std::memcpy (name, text.getAddress(), (text.length() + 1) * sizeof (Vst::TChar));
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        // Every request for a host object is declined, with obj cleared so the caller gets
        // nothing.
        return kResultFalse;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // Only the two interfaces this class implements are handed out. No addRef follows, because
        // reference counting here does nothing.
        if (FUnknownPrivate::iidEqual (iid, Vst::IHostApplication_iid) || FUnknownPrivate::iidEqual (iid, FUnknown_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    // Lives on the stack of Vst3SdkView::read, longer than anything it is given to.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// Returns nullptr for a null object or a refused query. On success the caller holds the reference
// that queryInterface added.
template <typename Interface>
Interface* queryFrom (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result)
                                                                                   : nullptr;
}

/** Releases a reference when it goes out of scope. */
template <typename Interface>
struct Owned
{
    Interface* object = nullptr;
    ~Owned()
    {
        if (object != nullptr)
            object->release();
    }
    Interface* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
};
} // namespace

Vst3SdkView Vst3SdkView::read (const juce::File& bundle, juce::String& error)
{
    // Searches the whole Contents tree for .so files and requires exactly one, so a bundle with
    // none or with several is rejected.
    const auto modules = bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    if (modules.size() != 1)
    {
        error = "expected one module in " + bundle.getFullPathName();
        return {};
    }

    juce::DynamicLibrary library;
    if (!library.open (modules[0].getFullPathName()))
    {
        error = "cannot open " + modules[0].getFullPathName();
        return {};
    }

    using EntryProc = bool (*) (void*);
    using ExitProc = bool (*)();
    using FactoryProc = IPluginFactory* (*) ();
    auto* entry = (EntryProc) library.getFunction ("ModuleEntry");
    auto* exit = (ExitProc) library.getFunction ("ModuleExit");
    auto* getFactory = (FactoryProc) library.getFunction ("GetPluginFactory");
    // All three exports must exist and ModuleEntry must succeed before the factory is touched.
    if (entry == nullptr || exit == nullptr || getFactory == nullptr || !entry (library.getNativeHandle()))
    {
        error = "the module does not start as a VST3 module";
        return {};
    }

    Vst3SdkView view;
    MinimalHostApplication host;
    {
        // This block scopes every Owned wrapper, so their releases run before exit() is called on
        // the module.
        Owned<IPluginFactory> factory{getFactory()};
        PFactoryInfo info{};
        if (!factory || factory->getFactoryInfo (&info) != kResultOk)
        {
            error = "no factory information";
            exit();
            return {};
        }
        view.vendor = info.vendor;
        view.url = info.url;
        view.email = info.email;

        Owned<Vst::IComponent> component;
        // Stops at the first class whose category is an audio effect, and createInstance writes
        // straight into the wrapper.
        for (int32 i = 0; i < factory->countClasses() && !component; ++i)
        {
            PClassInfo classInfo{};
            if (factory->getClassInfo (i, &classInfo) == kResultOk &&
                std::strcmp (classInfo.category, kVstAudioEffectClass) == 0)
                factory->createInstance (classInfo.cid, Vst::IComponent_iid, (void**) &component.object);
        }

        TUID controllerId{};
        Owned<Vst::IEditController> controller;
        // The controller is created only if the component initialises and names its controller
        // class.
        if (component && component->initialize (&host) == kResultOk &&
            component->getControllerClassId (controllerId) == kResultOk)
            factory->createInstance (controllerId, Vst::IEditController_iid, (void**) &controller.object);

        // Without a controller the error is set, but the vendor fields already read are still
        // returned.
        if (!controller || controller->initialize (&host) != kResultOk)
        {
            error = "no edit controller";
        }
        else
        {
            // A host connects the two halves before it asks for parameters.
            Owned<Vst::IConnectionPoint> componentPoint{
                queryFrom<Vst::IConnectionPoint> (component.object, Vst::IConnectionPoint_iid)};
            Owned<Vst::IConnectionPoint> controllerPoint{
                queryFrom<Vst::IConnectionPoint> (controller.object, Vst::IConnectionPoint_iid)};
            // Connections are made in both directions, and only when both halves offer a
            // connection point.
            if (componentPoint && controllerPoint)
            {
                componentPoint->connect (controllerPoint.object);
                controllerPoint->connect (componentPoint.object);
            }

            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info{};
                // A parameter whose info cannot be read is skipped, so positions in parameters may
                // differ from the controller's indices.
                if (controller->getParameterInfo (i, info) != kResultOk)
                    continue;

                Parameter p;
                p.title = fromString128 (info.title);
                p.id = info.id;
                p.stepCount = info.stepCount;
                p.defaultNormalizedValue = info.defaultNormalizedValue;
                p.flags = info.flags;
                // A continuous parameter (stepCount 0) gets no texts, while stepCount 2 would give
                // texts at 0, 0.5 and 1.
                for (int step = 0; step <= info.stepCount && info.stepCount > 0; ++step)
                {
                    Vst::String128 text{};
                    controller->getParamStringByValue (info.id, (double) step / (double) info.stepCount, text);
                    p.stepTexts.add (fromString128 (text));
                }
                view.parameters.push_back (p);
            }

            if (componentPoint && controllerPoint)
            {
                controllerPoint->disconnect (componentPoint.object);
                componentPoint->disconnect (controllerPoint.object);
            }
            controller->terminate();
        }
        // The component is terminated after the controller, whichever branch ran.
        if (component)
            component->terminate();
    }
    exit();
    return view;
}

// Linear search that returns the first parameter with a matching title, or nullptr if none
// matches.
const Vst3SdkView::Parameter* Vst3SdkView::find (const juce::String& title) const
{
    for (const auto& p : parameters)
        if (p.title == title)
            return &p;
    return nullptr;
}
