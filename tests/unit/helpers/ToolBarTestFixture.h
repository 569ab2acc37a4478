#pragma once

#include "editor/ToolBar.h"
#include "presets/PresetsLibrary.h"
#include "presets/ProductFolders.h"
#include "processor/VellumarkAudioProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

/** A processor with its presets library and a tool bar over them at the editor's width. */
class ToolBarTest : public testing::Test
{
protected:
    static constexpr int editorWidth = 1050;

    ~ToolBarTest() override
    {
        toolBar.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    std::unique_ptr<ToolBar> makeToolBar()
    {
        auto bar = std::make_unique<ToolBar> (state, presets);
        bar->setBounds (0, 0, editorWidth, ToolBar::barHeight);
        return bar;
    }

    /** Puts the tool bar on the (virtual) desktop, for focus, menus and dialogs. */
    void showOnDesktop()
    {
        toolBar->addToDesktop (0);
        toolBar->setVisible (true);

        // Focus makes this the foreground process, which keeps menus open and lets the name field
        // take the keyboard. Other test processes share the X display and may hold the focus for
        // a moment, so ask again until the window has it (for two seconds at most).
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            toolBar->toFront (true);
            pump (20);
            if (auto* peer = toolBar->getPeer(); peer != nullptr && peer->isFocused())
                break;
        }
    }

    template <typename ComponentType = juce::Component>
    ComponentType& control (const char* id)
    {
        auto* found = dynamic_cast<ComponentType*> (toolBar->findChildWithID (id));
        if (found == nullptr)
            throw std::runtime_error (std::string ("no control ") + id);
        return *found;
    }

    juce::Button& button (const char* id) { return control<juce::Button> (id); }
    ToolBarButton& iconButton (const char* id) { return control<ToolBarButton> (id); }
    juce::TextEditor& nameEditor() { return control<juce::TextEditor> ("presetName"); }
    juce::String presetText() { return button ("preset").getButtonText(); }

    /** Clicks a control as the user would and lets the click's message arrive. */
    void click (const char* id)
    {
        button (id).triggerClick();
        pump (5);
    }

    static void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Runs the message loop until the condition holds, at most a few seconds. */
    static bool pumpUntil (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 500 && ! condition(); ++i)
            pump (10);
        return condition();
    }

    void setParameter (const char* id, float normalisedValue)
    {
        state.getParameter (id)->setValueNotifyingHost (normalisedValue);
    }

    float parameter (const char* id) { return state.getParameter (id)->getValue(); }

    /** Changes a parameter and waits until the library has marked the preset modified. */
    void modifyParameters()
    {
        const auto* pitch = state.getParameter ("pitch1");
        setParameter ("pitch1", pitch->getValue() > 0.5f ? 0.2f : 0.8f);
        ASSERT_TRUE (pumpUntil ([this] { return presets.isModified(); }));
    }

    int addUserPreset (const juce::String& name)
    {
        return presets.addUserPreset (name, state.copyState());
    }

    juce::AlertWindow* modalAlert()
    {
        auto* manager = juce::ModalComponentManager::getInstance();
        return manager->getNumModalComponents() > 0
                   ? dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (0))
                   : nullptr;
    }

    /** Tests of one process share the scratch home: each starts without user presets. */
    static bool removeUserPresets()
    {
        for (const auto& file : Utils::getPresetsFolder().findChildFiles (juce::File::findFiles, false))
            file.deleteFile();
        return true;
    }

    const bool startsWithoutUserPresets = removeUserPresets();
    VellumarkAudioProcessor processor;
    PresetsLibrary& presets = processor.getPresetsLibrary();
    juce::AudioProcessorValueTreeState& state = processor.getValueTreeState();
    std::unique_ptr<ToolBar> toolBar = makeToolBar();
};
