#pragma once

#include <juce_core/juce_core.h>

/** The plug-in's folders: "<Documents>/Mervo engineering/Korvendel" holds the settings file and the
    "Presets" folder of the user preset files. Each folder is created when missing, every time its
    path is asked for. When the Documents folder cannot be determined the functions give the empty
    file, which callers take as "no folder": nothing is then read or written anywhere else. */
namespace Utils
{
/** base/"Mervo engineering"/"Korvendel", each created when nothing of that name exists; the empty
    file when base is empty. */
juce::File getProductFolder (const juce::File& base);

/** The product folder under the user's Documents folder. */
juce::File getDocumentsProductFolder();

/** The "Presets" sub-folder of the Documents product folder. */
juce::File getPresetsFolder();

/** The nearest folder at or above the plug-in's own module file whose name contains the product
    name (for a module inside "Korvendel.vst3", the bundle folder); the file system root when
    there is none. */
juce::File findProductFolderFromModule();
} // namespace Utils
