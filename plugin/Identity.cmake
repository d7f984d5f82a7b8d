# The plug-in's identity, fixed at build time. The class IDs follow from the manufacturer and
# plug-in codes: JUCE derives them when VST2 replacement is off.
set(VORL_IDENTITY_DEFINITIONS
    JucePlugin_Name="Marrowfen Vorl"
    JucePlugin_Desc="3-band Halvane sculptor"
    JucePlugin_Manufacturer="Marrowfen Audio"
    JucePlugin_ManufacturerWebsite=""
    JucePlugin_ManufacturerEmail=""
    JucePlugin_ManufacturerCode=0x506c7279
    JucePlugin_PluginCode=0x486c566e
    JucePlugin_IsSynth=0
    JucePlugin_WantsMidiInput=0
    JucePlugin_ProducesMidiOutput=0
    JucePlugin_IsMidiEffect=0
    JucePlugin_EditorRequiresKeyboardFocus=0
    JucePlugin_Version=1.0.0
    JucePlugin_VersionString="1.0.0"
    JucePlugin_VersionCode=0x10000
    JucePlugin_VSTUniqueID=JucePlugin_PluginCode
    JucePlugin_Vst3Category="Fx"
    JucePlugin_VSTNumMidiInputs=16
    JucePlugin_VSTNumMidiOutputs=16
    JucePlugin_AAXDisableBypass=0
    JucePlugin_AAXDisableMultiMono=0
    JucePlugin_ARAFactoryID=""
    JucePlugin_ARADocumentArchiveID=""
    JucePlugin_ARACompatibleArchiveIDs=""
    JucePlugin_ARAContentTypes=0
    JucePlugin_ARATransformationFlags=0)
